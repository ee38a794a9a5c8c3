// Procedural textures: Layer generators, blend tiles and the operator graph.
#pragma once
#include <cstddef>
#include <cstdint>
#include "database/pool.h"
#include "database/records.h"

enum : int32_t {
    LAYER_SOLID = 0,
    LAYER_SINE = 1,
    LAYER_RADIAL = 2,
    LAYER_CELLS = 3,
    LAYER_BRICKS = 4,
    LAYER_NOISE = 5,
};

enum : uint8_t {
    TEXOP_LAYER_ADD = 101,
    TEXOP_LAYER_MUL = 102,
    TEXOP_LAYER_MAX = 103,
    TEXOP_LAYER_MIN = 104,
    TEXOP_INVERT = 201,
    TEXOP_SCALE = 202,
    TEXOP_SHIFT = 203,
    TEXOP_DISTORT = 204,
    TEXOP_BLUR = 205,
    TEXOP_EMBOSS = 206,
    TEXOP_ADD = 207,
    TEXOP_MUL = 208,
    TEXOP_MAX = 209,
    TEXOP_MIN = 210,
    TEXOP_OUTPUT = 255,
};

// Blend tile kinds; the tile of a level sits at (level - 1) * 4 + kind.
enum : int32_t { TILE_CORNER = 0, TILE_EDGE = 1, TILE_DIAGONAL = 2, TILE_THREE_CORNERS = 3 };
enum : int32_t { BLEND_TILE_LEVELS = 7, BLEND_TILE_COUNT = 28 };

// The 28 square tiles of side 2^level, row r, column c at byte r * side + c.
struct BlendTiles {
    uint8_t* tile[BLEND_TILE_COUNT];
};
extern BlendTiles* texgen_blend_tiles;  // null until texgen_create_blend_tiles
extern const uint8_t blend_curve[256];

// The build's float conversions of generated channels and seeds: a channel
// keeps the low eight bits of the truncated integer, a seed the low 32 bits
// of the 64-bit truncation (texgen_channel.cpp; other programs bring their own).
uint8_t texgen_channel(float value);
// texgen_channel of count values at once.
void texgen_channels(const float* values, uint8_t* out, size_t count);
uint32_t texgen_seed(float value);

// Truncation toward zero to a signed 32-bit integer as the x86 conversion
// does it: NaN and values out of range give INT32_MIN.
int32_t texgen_trunc(float value);
int32_t texgen_trunc_double(double value);

float texgen_lcg_next(uint32_t* state);
void texgen_generate_layer(Layer* layer, int32_t side);
void texgen_randomize_layer(Layer* layer);
void texgen_create_blend_tiles();
void texgen_free_blend_tiles();

void texgen_evaluate_graph(HandlePool* procedural_textures, HandlePool* layers, int32_t side);
// An output node's 256 x 256 RGB image into its texture, with its mipmap
// levels when it is filtered so.
void texgen_upload_output(const ProceduralTexture* x);
void texgen_mark_descendants(HandlePool* procedural_textures, ProceduralTexture* node);
void texgen_evaluate_node(HandlePool* procedural_textures, HandlePool* layers, int32_t side, ProceduralTexture* node);
