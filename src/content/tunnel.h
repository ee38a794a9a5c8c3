// Block tunnel: a winding strip of blocks inside a cylinder of radius 10,
// emitted for a moving window of its 40-segment course.
#pragma once
#include <cstdint>
#include "database/records.h"

enum : uint32_t { TUNNEL_SEGMENTS = 40, TUNNEL_BLOCK_VERTICES = 20, TUNNEL_BLOCK_INDICES = 30 };

struct TunnelSegment {
    uint16_t start;     // strip angle at the segment start, 64ths of a turn
    uint8_t count;      // sideways steps, 0 to 4
    uint16_t pos[4];    // depth of each step within the segment
    int16_t height[4];  // size of each step in 64ths of a turn
};

struct Tunnel {
    TunnelSegment segments[TUNNEL_SEGMENTS];
    uint8_t* buffer;    // positions, then indices, then normals
    uint32_t capacity;  // bytes in buffer
    int32_t seed;
};

extern const TunnelSegment tunnel_presets[3][TUNNEL_SEGMENTS];

void tunnel_create(void** state_cell, Mesh* mesh);
void tunnel_generate(Tunnel* tunnel, int32_t seed);
void tunnel_build_mesh(void** state_cell, Mesh* mesh, int32_t seed, float lo, float hi, float thickness);
void tunnel_emit_block(float* positions, uint32_t* position_offset, float* normals, uint32_t* normal_offset,
                       int32_t angle, int32_t depth, float thickness, int32_t length);
void tunnel_free(void** state_cell, Mesh* mesh);
