// Effect2D animated textures.
#pragma once
#include <cstdint>
#include "database/records.h"

void effect2d_create_state(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, void** state_cell);
void effect2d_free_state(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, void** state_cell);
void effect2d_generate(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, const float* values,
                       void** state_cell, uint8_t* out);
void effect2d_update(uint32_t slot, HandlePool* effect2ds, const HandlePool* variables, uint32_t time,
                     uint8_t use_pbo);
