// Procedural textures: Layer generators, blend tiles and the operator graph.
#pragma once
#include <cstdint>
#include "database/records.h"

enum : int32_t {
    LAYER_SOLID = 0,
    LAYER_SINE = 1,
    LAYER_RADIAL = 2,
    LAYER_CELLS = 3,
    LAYER_BRICKS = 4,
    LAYER_NOISE = 5,
};

enum : uint8_t { TEXOP_OUTPUT = 255 };

void texgen_generate_layer(Layer* layer, int32_t side);
void texgen_create_blend_tiles();
void texgen_free_blend_tiles();
void texgen_evaluate_graph(HandlePool* procedural_textures, HandlePool* layers, int32_t side);
