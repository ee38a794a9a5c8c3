// Effect2D animated textures.
#pragma once
#include <cstdint>
#include "database/records.h"

enum : uint8_t {
    EFFECT2D_RAMPS = 0,
    EFFECT2D_PLASMA = 1,
    EFFECT2D_SPREAD = 2,
    EFFECT2D_SWIRL = 3,
    EFFECT2D_INTERFERENCE = 4,
};

// The persistent image of the spread type, owned through the state cell.
struct Effect2DSpreadState {
    uint8_t* pixels;  // width * height * (bpp / 8) bytes
    float step;       // integer part of the p0 that last advanced the image
};

// Parameters evaluated per frame, per type.
extern const int32_t effect2d_param_count[5];
extern const float effect2d_plasma_depth[6];
extern const float effect2d_plasma_speed[6];
extern const float effect2d_plasma_freq[6];

// A float turned into an integer channel or sum: the truncated integer
// modulo 2^32. Channels keep its low eight bits.
uint32_t effect2d_channel(float value);

void effect2d_create_state(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, void** state_cell);
void effect2d_free_state(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, void** state_cell);
void effect2d_generate(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, const float* values,
                       void** state_cell, uint8_t* out);
// Generates e's image from values and uploads it to e's texture: its first
// image with linear filters (first 1) or a refresh (first 0), through e's
// pixel buffer when use_pbo is 1 (made on the first upload), else from
// client memory.
void effect2d_upload(Effect2D* e, const float* values, uint8_t use_pbo, uint8_t first);
void effect2d_update(uint32_t slot, HandlePool* effect2ds, const HandlePool* variables, uint32_t time, uint8_t use_pbo);
