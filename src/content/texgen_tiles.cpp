// Blend tiles: the four marching-squares shapes at sides 2 to 128, mapped
// through a tone curve, with which the cell generator draws soft borders.
#include <cstdlib>

#include "content/texgen.h"

// Stays null until texgen_create_blend_tiles has filled every level, and texgen_free_blend_tiles
// sets it back to null.
BlendTiles* texgen_blend_tiles = nullptr;

// Tone curve that texgen_create_blend_tiles applies to every tile byte after fill_level has
// written it. The raw 0 to 255 value is the index. The entries never fall from one to the next,
// and they run from 0 up to 253.
const uint8_t blend_curve[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,
    2,   3,   3,   3,   3,   3,   4,   4,   4,   5,   5,   5,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,
    9,   10,  10,  11,  11,  11,  12,  12,  13,  13,  14,  14,  15,  15,  16,  17,  17,  18,  18,  19,  19,  20,
    21,  21,  22,  23,  23,  24,  24,  25,  26,  27,  27,  28,  29,  29,  30,  31,  32,  32,  33,  34,  35,  35,
    36,  37,  38,  39,  40,  40,  41,  42,  43,  44,  45,  46,  47,  47,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  74,  75,  76,  77,  78,
    79,  80,  81,  83,  84,  85,  86,  87,  88,  90,  91,  92,  93,  94,  96,  97,  98,  99,  101, 102, 103, 104,
    106, 107, 108, 109, 111, 112, 113, 115, 116, 117, 119, 120, 121, 123, 124, 125, 127, 128, 129, 131, 132, 133,
    135, 136, 138, 139, 140, 142, 143, 145, 146, 147, 149, 150, 152, 153, 155, 156, 157, 159, 160, 162, 163, 165,
    166, 168, 169, 171, 172, 174, 175, 176, 178, 179, 181, 182, 184, 185, 187, 188, 190, 192, 193, 195, 196, 198,
    199, 201, 202, 204, 205, 207, 208, 210, 211, 213, 214, 216, 218, 219, 221, 222, 224, 225, 227, 228, 230, 232,
    233, 235, 236, 238, 239, 241, 242, 244, 246, 247, 249, 250, 252, 253,
};

// Truncates the float, then keeps its low eight bits. The formulas in fill_level keep every value
// between 0 and 255, so the result is the truncated value itself.
static uint8_t tile_byte(float value) { return static_cast<uint8_t>(static_cast<uint32_t>(texgen_trunc(value))); }

// Fills four row-major tiles of side 2^level, with cells indexed r * side + col. A null pointer
// skips that kind of tile. At level 1 (side 2, c 1, d 255), corner is 255 only at (0,0). Edge is 0
// on row 0 and 255 on row 1. Diagonal is 255 at (1,0) and (0,1) and 0 at (0,0) and (1,1). Three is
// 0 only at (0,0).
static void fill_level(int32_t level, uint8_t* corner, uint8_t* edge, uint8_t* diagonal, uint8_t* three) {
    const int32_t side = 1 << level;
    // Level 0 would make c zero and divide by it in i, so callers start at level 1.
    const int32_t c = side - 1;
    const float fc = static_cast<float>(c);
    const float i = 1.0f / fc;
    const float d = 255.0f * i;
    for (int32_t r = 0; r <= c; ++r) {
        const float fr = static_cast<float>(r);
        const float cr = static_cast<float>(c - r);
        for (int32_t col = 0; col <= c; ++col) {
            const float fcol = static_cast<float>(col);
            const float ccol = static_cast<float>(c - col);
            const size_t at = static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(col);
            if (corner) corner[at] = tile_byte(ccol * ((cr * i) * d));
            if (edge) edge[at] = tile_byte(fr * (((255.0f * fc) * i) * i));
            if (diagonal) diagonal[at] = tile_byte((ccol * (fr * i) + fcol * (cr * i)) * d);
            if (three) three[at] = tile_byte((ccol * (i * fr) + fcol * ((cr * i) + i * fr)) * d);
        }
    }
}

void texgen_create_blend_tiles() {
    if (texgen_blend_tiles) return;  // built once; a second call keeps the table
    // Zeroed memory leaves every tile pointer null until its level allocates it.
    BlendTiles* tiles = static_cast<BlendTiles*>(std::calloc(1, sizeof(BlendTiles)));
    if (!tiles) return;
    for (int32_t level = 1; level <= BLEND_TILE_LEVELS; ++level) {
        const size_t side = static_cast<size_t>(1) << level;
        // Each level owns four consecutive slots starting at (level - 1) * 4, and the TILE_*
        // constants pick a slot within that group.
        uint8_t** four = &tiles->tile[(level - 1) * 4];
        // A failed allocation leaves a null slot. fill_level and the curve loop skip it, and the
        // table is still published.
        for (int32_t kind = 0; kind < 4; ++kind) four[kind] = static_cast<uint8_t*>(std::calloc(side * side, 1));
        fill_level(level, four[TILE_CORNER], four[TILE_EDGE], four[TILE_DIAGONAL], four[TILE_THREE_CORNERS]);
        for (int32_t kind = 0; kind < 4; ++kind) {
            uint8_t* t = four[kind];
            // The curve runs after the fill, so it reshapes the ramp bytes into their final tones.
            for (size_t b = 0; t && b < side * side; ++b) t[b] = blend_curve[t[b]];
        }
    }
    // Published only once every level is built, so readers never see a half-filled table.
    texgen_blend_tiles = tiles;
}

void texgen_free_blend_tiles() {
    BlendTiles* tiles = texgen_blend_tiles;
    if (!tiles) return;
    // Slots left null by a failed allocation are passed to free, which ignores null.
    for (int32_t t = 0; t < BLEND_TILE_COUNT; ++t) std::free(tiles->tile[t]);
    std::free(tiles);
    texgen_blend_tiles = nullptr;
}
