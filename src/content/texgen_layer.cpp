// Layer generators: solid colour, two sines, radial gradient, cells drawn
// with the blend tiles, bricks and noise; the module's own random numbers.
// Every step is single precision in the written order unless it says
// double; channels go through texgen_channel.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "content/gen_kernels.h"
#include "content/texgen.h"

enum : int32_t { LAYER_TYPES = 6, BRICK_COUNT_CAP = 65536 };

int32_t texgen_trunc(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t texgen_trunc_double(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float texgen_lcg_next(uint32_t* state) {
    *state = *state * 1103515245u + 12345u;
    return static_cast<float>((*state >> 16) & 0x7fffu) * 0.000030517578125f;
}

// Generator state: rewritten by every Layer that uses it.
static uint32_t lcg_state = 0;

static uint8_t* pixel_at(uint8_t* pixels, int32_t n, int32_t row, int32_t col) {
    return pixels + 3 * (static_cast<size_t>(row) * static_cast<size_t>(n) + static_cast<size_t>(col));
}

static void generate_solid(const float* p, int32_t n, uint8_t* pixels) {
    const uint8_t k0 = texgen_channel(255.0f * p[0]);
    const uint8_t k1 = texgen_channel(255.0f * p[1]);
    const uint8_t k2 = texgen_channel(255.0f * p[2]);
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
    for (size_t i = 0; i < count; ++i) {
        pixels[3 * i] = k0;
        pixels[3 * i + 1] = k1;
        pixels[3 * i + 2] = k2;
    }
}

// Pixels are converted a row chunk at a time: their channel values go into
// a buffer that texgen_channels turns into bytes.
enum : int32_t { CHUNK = 256 };

static void generate_sine(const float* p, int32_t n, uint8_t* pixels) {
    const float w = static_cast<float>(6.283185307179586 / static_cast<double>(n));
    const float fx = p[3] * w;
    const float fy = w * p[4];
    // The sine of a column (or row) is the same in every row (or column).
    double* col_sine = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    if (!col_sine) return;
    for (int32_t c = 0; c < n; ++c) col_sine[c] = std::sin(static_cast<double>(static_cast<float>(c) * fx));
    // The value v of a pixel lies in 0..254 for finite sines: its three
    // channels are tabulated once.
    uint8_t table[256][3];
    for (int32_t v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k) table[v][k] = texgen_channel(static_cast<float>(v) * p[k]);
    int32_t value[CHUNK];
    for (int32_t r = 0; r < n; ++r) {
        const double row_sine = std::sin(static_cast<double>(static_cast<float>(r) * fy));
        uint8_t* px = pixel_at(pixels, n, r, 0);
        for (int32_t c0 = 0; c0 < n; c0 += CHUNK) {
            const int32_t len = n - c0 < CHUNK ? n - c0 : CHUNK;
            for (int32_t j = 0; j < len; ++j)
                value[j] = texgen_trunc_double((col_sine[c0 + j] + row_sine) * 63.5 + 127.0);
            for (int32_t j = 0; j < len; ++j, px += 3) {
                const int32_t v = value[j];
                if (v >= 0 && v < 256) {
                    px[0] = table[v][0];
                    px[1] = table[v][1];
                    px[2] = table[v][2];
                } else {
                    const float fv = static_cast<float>(v);
                    for (int k = 0; k < 3; ++k) px[k] = texgen_channel(fv * p[k]);
                }
            }
        }
    }
    std::free(col_sine);
}

static void generate_radial(const float* p, int32_t n, uint8_t* pixels) {
    const float s = p[6];
    int32_t r0 = texgen_trunc(p[7]);
    if (r0 < 0) r0 = 0;
    if (r0 > 127) r0 = 127;
    const int32_t h = n / 2;
    const float divisor = static_cast<float>(h - r0);
    const float fh = static_cast<float>(h);
    // A pixel depends only on dy * dy + dx * dx: with an even side, row n - r
    // is row r and column n - c is column c, so only rows 0..h and columns
    // 0..h are computed and the rest copied.
    const bool mirrored = n % 2 == 0;
    const int32_t last_row = mirrored ? h : n - 1;
    const int32_t last_col = mirrored ? h : n - 1;
    float value[3 * CHUNK];
    for (int32_t r = 0; r <= last_row; ++r) {
        const int64_t dy = static_cast<int64_t>(h) - r;
        uint8_t* row = pixel_at(pixels, n, r, 0);
        for (int32_t c0 = 0; c0 <= last_col; c0 += CHUNK) {
            const int32_t len = last_col + 1 - c0 < CHUNK ? last_col + 1 - c0 : CHUNK;
            for (int32_t j = 0; j < len; ++j) {
                const int64_t dx = static_cast<int64_t>(h) - (c0 + j);
                const double d = std::sqrt(static_cast<double>(dy * dy + dx * dx));
                float f = static_cast<float>(static_cast<double>(s) * d - static_cast<double>(r0));
                if (f <= 0.0f) f = 0.0f;
                float t = f / divisor * fh;
                float u;
                if (t <= 127.0f) {
                    t = t + t;
                    u = 255.0f - t;
                } else {
                    t = 255.0f;
                    u = 0.0f;
                }
                for (int k = 0; k < 3; ++k) value[3 * j + k] = t * p[3 + k] + u * p[k];
            }
            texgen_channels(value, row + 3 * static_cast<size_t>(c0), 3 * static_cast<size_t>(len));
        }
        if (mirrored)
            for (int32_t c = h + 1; c < n; ++c)
                std::memcpy(row + 3 * static_cast<size_t>(c), row + 3 * static_cast<size_t>(n - c), 3);
    }
    if (mirrored)
        for (int32_t r = h + 1; r < n; ++r)
            std::memcpy(pixel_at(pixels, n, r, 0), pixel_at(pixels, n, n - r, 0), 3 * static_cast<size_t>(n));
}

// Tile position of each corner code 1..14: tile kind and whether the row
// and column come from y / x, S - 1 - y / S - 1 - x, or are swapped.
struct CellTile {
    int8_t kind;
    bool swap;      // row from x, column from y
    bool flip_row;  // row index mirrored
    bool flip_col;  // column index mirrored
};

static const CellTile cell_tiles[16] = {
    {0, false, false, false},                   // 0: black
    {TILE_CORNER, false, true, true},           // 1: BR
    {TILE_CORNER, false, true, false},          // 2: BL
    {TILE_EDGE, false, false, false},           // 3: BL BR
    {TILE_CORNER, false, false, true},          // 4: TR
    {TILE_EDGE, true, false, false},            // 5: TR BR  (r = x, c = y)
    {TILE_DIAGONAL, false, false, false},       // 6: TR BL
    {TILE_THREE_CORNERS, false, false, false},  // 7: TR BL BR
    {TILE_CORNER, false, false, false},         // 8: TL
    {TILE_DIAGONAL, false, false, true},        // 9: TL BR
    {TILE_EDGE, true, true, false},             // 10: TL BL (r = S-1-x, c = y)
    {TILE_THREE_CORNERS, false, false, true},   // 11: TL BL BR
    {TILE_EDGE, false, true, false},            // 12: TL TR
    {TILE_THREE_CORNERS, false, true, false},   // 13: TL TR BR
    {TILE_THREE_CORNERS, false, true, true},    // 14: TL TR BL
    {0, false, false, false},                   // 15: solid
};

static void generate_cells(const float* p, int32_t n, uint8_t* pixels) {
    if (!texgen_blend_tiles) texgen_create_blend_tiles();  // made on first use when started without gfx_init
    if (!texgen_blend_tiles) return;
    const float K[3] = {p[0], p[1], p[2]};
    // Rounded (halves to even), then clamped while still a float, so a huge
    // value gives the largest level; NaN gives the smallest.
    const float rounded = std::nearbyint(p[3]);
    int32_t level = 1;
    if (rounded > 7.0f)
        level = 7;
    else if (rounded > 1.0f)
        level = texgen_trunc(rounded);
    const int32_t S = 1 << level;
    const int32_t G = n / S;
    if (G < 1 || G > 16384) return;  // the grid's size must not wrap where size_t is 32 bits
    lcg_state = texgen_seed(p[4]);
    float density = p[5] > 0.0f ? p[5] : 0.0f;  // NaN counts as 0
    if (!(density < 1.0f)) density = 1.0f;
    const float bias = 2.0f * density - 1.0f;

    const size_t side = static_cast<size_t>(G) + 1;
    // calloc checks side * side for overflow (size_t is 32 bits on i386).
    uint8_t* grid = static_cast<uint8_t*>(std::calloc(side, side));
    if (!grid) return;
    for (size_t i = 0; i < side * side; ++i) {
        float v = texgen_lcg_next(&lcg_state) + bias;
        if (v <= 0.0f) v = 0.0f;
        if (v >= 1.0f) v = 1.0f;
        grid[i] = v > 0.5f ? 1 : 0;  // nearest, halves to even
    }
    grid[side * side - 1] = grid[0];
    for (size_t i = 0; i < side; ++i) {
        grid[i * side + G] = grid[i * side];
        grid[G * side + i] = grid[i];
    }

    const uint8_t solid[3] = {texgen_channel(K[0] * 255.0f), texgen_channel(K[1] * 255.0f),
                              texgen_channel(K[2] * 255.0f)};
    uint8_t* const* tiles = &texgen_blend_tiles->tile[(level - 1) * 4];
    // The channels of every tile byte, tabulated once.
    uint8_t shade[256][3];
    for (int32_t b = 0; b < 256; ++b)
        for (int k = 0; k < 3; ++k) shade[b][k] = texgen_channel(static_cast<float>(b) * K[k]);
    for (int32_t gy = 0; gy < G; ++gy) {
        for (int32_t gx = 0; gx < G; ++gx) {
            const size_t at = static_cast<size_t>(gy) * side + static_cast<size_t>(gx);
            const int code = 8 * grid[at] + 4 * grid[at + 1] + 2 * grid[at + side] + grid[at + side + 1];
            const CellTile& ct = cell_tiles[code];
            const uint8_t* tile = tiles[ct.kind];
            for (int32_t y = 0; y < S; ++y) {
                uint8_t* px = pixel_at(pixels, n, gy * S + y, gx * S);
                if (code == 0) {
                    std::memset(px, 0, 3 * static_cast<size_t>(S));
                } else if (code == 15) {
                    for (int32_t x = 0; x < S; ++x, px += 3) std::memcpy(px, solid, 3);
                } else if (!tile) {
                    for (int32_t x = 0; x < S; ++x, px += 3) std::memcpy(px, shade[0], 3);
                } else if (!ct.swap) {
                    const uint8_t* tile_row = tile + (ct.flip_row ? S - 1 - y : y) * S;
                    for (int32_t x = 0; x < S; ++x, px += 3)
                        std::memcpy(px, shade[tile_row[ct.flip_col ? S - 1 - x : x]], 3);
                } else {
                    const int32_t tc = ct.flip_col ? S - 1 - y : y;
                    for (int32_t x = 0; x < S; ++x, px += 3)
                        std::memcpy(px, shade[tile[(ct.flip_row ? S - 1 - x : x) * S + tc]], 3);
                }
            }
        }
    }
    std::free(grid);
}

// A brick count as the reductions can take it: a negative count would never
// end them and one far above the side would stall them, so the first becomes
// 1 and the second is capped.
static int32_t brick_count(float value) {
    int32_t count = texgen_trunc(value);
    if (count < 0) return 1;
    return count > BRICK_COUNT_CAP ? BRICK_COUNT_CAP : count;
}

static void generate_bricks(const float* p, int32_t n, uint8_t* pixels) {
    uint8_t K[3], M[3];
    for (int k = 0; k < 3; ++k) {
        K[k] = texgen_channel(255.0f * p[k]);
        M[k] = texgen_channel(255.0f * p[3 + k]);
    }
    const int32_t rows = brick_count(p[6]);
    const int32_t per_row = brick_count(p[7]);
    const float hj = static_cast<float>(texgen_trunc(p[8]));
    const float vj = static_cast<float>(texgen_trunc(p[9]));
    int32_t sh = texgen_trunc(p[10]) % n;
    if (sh < 0) sh = n + sh;
    const float fn = static_cast<float>(n);
    const float H = rows == 0 ? INFINITY : fn / static_cast<float>(rows);
    const float W = per_row == 0 ? INFINITY : fn / static_cast<float>(per_row);

    const size_t row_bytes = 3 * static_cast<size_t>(n);
    uint8_t* joint_row = static_cast<uint8_t*>(std::malloc(row_bytes));
    uint8_t* brick_row = static_cast<uint8_t*>(std::malloc(row_bytes));
    uint8_t* shifted_row = static_cast<uint8_t*>(std::malloc(row_bytes));
    if (joint_row && brick_row && shifted_row) {
        for (int32_t c = 0; c < n; ++c) {
            std::memcpy(joint_row + 3 * static_cast<size_t>(c), M, 3);
            float x = static_cast<float>(c);
            while (x > W) x = x - W;
            const bool joint = vj > x || vj > W - x;
            std::memcpy(brick_row + 3 * static_cast<size_t>(c), joint ? M : K, 3);
        }
        for (int32_t c = 0; c < n; ++c) {
            const int64_t from = (static_cast<int64_t>(c) + sh) % n;
            std::memcpy(shifted_row + 3 * static_cast<size_t>(c), brick_row + 3 * static_cast<size_t>(from), 3);
        }
        for (int32_t r = 0; r < n; ++r) {
            float y = static_cast<float>(r);
            int32_t k = 0;
            while (y > H) {
                y = y - H;
                ++k;
            }
            const uint8_t* src;
            if (hj > y || hj > H - y)
                src = joint_row;
            else
                src = (k % 2 == 0) ? brick_row : shifted_row;
            std::memcpy(pixel_at(pixels, n, r, 0), src, row_bytes);
        }
    }
    std::free(joint_row);
    std::free(brick_row);
    std::free(shifted_row);
}

// The values come a chunk at a time from gen_kernels (count steps of
// texgen_lcg_next, clamped to 0..1, times K), then become channels.
static void generate_noise(const float* p, int32_t n, uint8_t* pixels) {
    const float K[3] = {255.0f * p[0], 255.0f * p[1], 255.0f * p[2]};
    lcg_state = texgen_seed(p[3]);
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
    float value[3 * CHUNK];
    for (size_t i0 = 0; i0 < count; i0 += CHUNK) {
        const size_t len = count - i0 < static_cast<size_t>(CHUNK) ? count - i0 : static_cast<size_t>(CHUNK);
        gen_kernels->noise_values(&lcg_state, K, value, len);
        texgen_channels(value, pixels + 3 * i0, 3 * len);
    }
}

void texgen_generate_layer(Layer* layer, int32_t side) {
    if (!layer || !layer->pixels || side <= 0) return;
    const float* p = layer->params;
    uint8_t* pixels = layer->pixels;
    switch (layer->type) {
        case LAYER_SOLID: generate_solid(p, side, pixels); break;
        case LAYER_SINE: generate_sine(p, side, pixels); break;
        case LAYER_RADIAL:
            if (side >= 256) generate_radial(p, side, pixels);  // smaller sides leave no room for the fade
            break;
        case LAYER_CELLS:
            if (side % 128 == 0) generate_cells(p, side, pixels);  // every tile level must divide the side
            break;
        case LAYER_BRICKS: generate_bricks(p, side, pixels); break;
        case LAYER_NOISE: generate_noise(p, side, pixels); break;
        default: break;
    }
}

// One rand() as a fraction of RAND_MAX, in single precision.
static float rand_fraction() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); }

static float rand_int(float scale, float offset) {
    return static_cast<float>(texgen_trunc(scale * rand_fraction() + offset));
}

void texgen_randomize_layer(Layer* layer) {
    if (!layer || layer->type < 0 || layer->type >= LAYER_TYPES) return;
    float* p = layer->params;
    switch (layer->type) {
        case LAYER_SOLID:
            for (int k = 0; k < 3; ++k) p[k] = rand_fraction();
            break;
        case LAYER_SINE:
            for (int k = 0; k < 3; ++k) p[k] = rand_fraction();
            p[3] = 3.0f * rand_fraction();
            p[4] = 3.0f * rand_fraction();
            break;
        case LAYER_RADIAL:
            for (int k = 0; k < 6; ++k) p[k] = rand_fraction();
            p[6] = 2.0f * rand_fraction() + 1.0f;
            p[7] = rand_int(127.0f, 1.0f);
            break;
        case LAYER_CELLS:
            for (int k = 0; k < 3; ++k) p[k] = rand_fraction();
            p[3] = rand_int(7.0f, 1.0f);
            p[4] = rand_int(100.0f, 0.0f);
            p[5] = rand_fraction();
            break;
        case LAYER_BRICKS:
            for (int k = 0; k < 6; ++k) p[k] = rand_fraction();
            p[6] = rand_int(20.0f, 1.0f);
            p[7] = rand_int(20.0f, 1.0f);
            p[8] = rand_int(5.0f, 1.0f);
            p[9] = rand_int(5.0f, 1.0f);
            p[10] = rand_int(128.0f, 0.0f);
            break;
        case LAYER_NOISE:
            for (int k = 0; k < 3; ++k) p[k] = rand_fraction();
            p[3] = 100.0f * rand_fraction();
            break;
        default: break;
    }
}
