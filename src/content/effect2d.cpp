// Effect2D animated textures: ramps, two cosine plasmas, spreading dots and
// a cosine interference pattern, regenerated per distinct frame time (the
// upload has a file of its own).
//
// Arithmetic is single precision in the order written; only the few sines
// and cosines per image are taken in double precision and rounded.
#include "content/effect2d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/gfx.h"
#include "render/variable.h"

const int32_t effect2d_param_count[5] = {2, 1, 1, 1, 1};
const float effect2d_plasma_depth[6] = {0.10f, 0.12f, 0.09f, 0.07f, 0.13f, 0.135f};
const float effect2d_plasma_speed[6] = {0.18f, 0.20f, 0.17f, 0.22f, 0.12f, 0.20f};
const float effect2d_plasma_freq[6] = {0.12f, 0.15f, 0.13f, 0.14f, 0.10f, 0.08f};

namespace {

const float K = 651.8986469f;  // radians to cosine-table steps

// Truncation toward zero, saturating; NaN gives 0.
int32_t trunc_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The cosine of trunc(x) 4096ths of a turn; outside the 32-bit range x
// counts as 0.
float cos_steps(float x) {
    int32_t i = (x >= -2147483648.0f && x < 2147483648.0f) ? static_cast<int32_t>(x) : 0;
    return gfx_cos_table[4096 + i % 4096];
}

// The table value at offset i mod 4096.
float cos_wrapped(uint32_t i) { return gfx_cos_table[4096 + (i & 4095u)]; }

float sin_single(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cos_single(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

uint8_t channel_byte(float value) { return static_cast<uint8_t>(effect2d_channel(value)); }

float uniform_draw() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); }

uint8_t plasma_channel(int n, float T, float Q, float U, float X, float Y) {
    const int a = 2 * n, b = 2 * n + 1;
    float pa = K * (effect2d_plasma_speed[a] * T + (1.0f + effect2d_plasma_depth[a] * Q) * effect2d_plasma_freq[a] * X);
    float pb = K * (effect2d_plasma_speed[b] * T + (1.0f + effect2d_plasma_depth[b] * U) * effect2d_plasma_freq[b] * Y);
    return channel_byte(63.0f * (1.0f + cos_steps(pa)) * (1.0f + cos_steps(pb)));
}

void put_plasma_pixel(uint8_t* p, bool rgb, float T, float Q, float U, float X, float Y) {
    p[0] = plasma_channel(0, T, Q, U, X, Y);
    if (!rgb) return;
    p[1] = plasma_channel(1, T, Q, U, X, Y);
    p[2] = plasma_channel(2, T, Q, U, X, Y);
}

void generate_ramps(uint32_t rows, uint32_t cols, bool rgb, const float* values, uint8_t* out) {
    if (rgb) {
        uint32_t F = effect2d_channel(values[0] + values[1]);
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* p = out + static_cast<size_t>(r) * cols * 3;
            for (uint32_t c = 0; c < cols; ++c, p += 3) {
                p[0] = static_cast<uint8_t>((F + r) % 255u);
                p[1] = static_cast<uint8_t>((F + c) % 255u);
                p[2] = static_cast<uint8_t>((F + r + c) % 255u);
            }
        }
    } else {
        uint32_t B = effect2d_channel(values[0] + values[2]);
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* p = out + static_cast<size_t>(r) * cols;
            for (uint32_t c = 0; c < cols; ++c) p[c] = static_cast<uint8_t>((B + r + c) % 255u);
        }
    }
}

void generate_plasma(uint32_t rows, uint32_t cols, bool rgb, const float* values, uint8_t* out) {
    const float T = values[0] / 2.0f;
    const float A = 0.01f * T;
    const float h = sin_single(0.1f * T) + 1.88f;
    const float l = cos_single(0.11f * T);
    const float Q = cos_single(0.13f * T + 6.0f) - 1.0f;
    const float U = cos_single(0.17f * T + 8.0f) - 1.0f;
    const float Kc = (0.3f * l + 0.7f) * 9.72684185518603f;
    const float Kr = (0.2f * l + 0.8f) * 12.96912246068074f;
    const float cA = cos_single(A), sA = sin_single(A);

    float* cx = static_cast<float*>(std::malloc(static_cast<size_t>(cols) * sizeof(float) + 1));
    if (!cx) return;
    for (uint32_t c = 0; c < cols; ++c) cx[c] = 63.0f * (1.0f - cos_steps(static_cast<float>(c) * Kc)) + 0.06f * T;
    const size_t bytes = rgb ? 3 : 1;
    for (uint32_t r = 0; r < rows; ++r) {
        const float ry = 63.0f * (1.0f - cos_steps(static_cast<float>(r) * Kr)) + 0.08f * T;
        uint8_t* p = out + static_cast<size_t>(r) * cols * bytes;
        for (uint32_t c = 0; c < cols; ++c, p += bytes) {
            float X = h * cA * cx[c] + h * sA * ry;
            float Y = h * sA * cx[c] + h * (1.0f - cA) * ry;
            put_plasma_pixel(p, rgb, T, Q, U, X, Y);
        }
    }
    std::free(cx);
}

void generate_swirl(uint32_t rows, uint32_t cols, bool rgb, const float* values, uint8_t* out) {
    const float T = values[0] / 2.0f;
    const float A = 0.15f * T;
    const float v = 20.0f * (sin_single(0.1f * T) + 1.88f);
    const float l = cos_single(0.11f * T);
    const float Q = (cos_single(0.13f * T) + 6.0f) - 1.0f;
    const float U = (cos_single(0.17f * T) + 8.0f) - 1.0f;
    const float Rs = (0.0024543671875f * l + 0.00981746875f) * K;
    const float Ss = (0.0027611630859375f * l + 0.0064427138671875f) * K;
    const float cA = cos_single(A), sA = sin_single(A);
    const size_t bytes = rgb ? 3 : 1;
    for (uint32_t r = 0; r < rows; ++r) {
        const float rf = static_cast<float>(r);
        uint8_t* p = out + static_cast<size_t>(r) * cols * bytes;
        for (uint32_t c = 0; c < cols; ++c, p += bytes) {
            const float cf = static_cast<float>(c);
            float X = 63.0f * v * (1.0f - cos_steps(Rs * (cf * cA + rf * sA))) + 0.08f * T * v;
            float Y = 63.0f * v * (1.0f - cos_steps(Ss * (cf * sA + rf * (1.0f - cA)))) + 0.06f * T * v;
            put_plasma_pixel(p, rgb, T, Q, U, X, Y);
        }
    }
}

void generate_spread(uint32_t rows, uint32_t cols, uint8_t bpp, const float* values, void** state_cell,
                     uint8_t* out) {
    Effect2DSpreadState* st = state_cell ? static_cast<Effect2DSpreadState*>(*state_cell) : nullptr;
    if (!st || !st->pixels) return;
    const size_t bytes = bpp / 8;
    const int32_t s = trunc_i32(values[0]);
    // Picks stay off the border, so a side of at least 3 is needed.
    if (s != trunc_i32(st->step) && rows >= 3 && cols >= 3) {
        st->step = static_cast<float>(s);
        const uint32_t picks = rows * cols / 8;
        const float row_span = static_cast<float>(rows - 3), col_span = static_cast<float>(cols - 3);
        for (uint32_t k = 0; k < picks; ++k) {
            const float ur = uniform_draw();
            const size_t row = 1 + static_cast<size_t>(ur * row_span);
            const float uc = uniform_draw();
            const size_t col = 1 + static_cast<size_t>(uc * col_span);
            uint8_t* p = st->pixels + (row * cols + col) * bytes;
            uint8_t* neighbours[4] = {p + bytes, p + cols * bytes, p - bytes, p - cols * bytes};
            if (bpp == 24) {
                if (p[0] + p[1] + p[2] <= 32) continue;
                for (uint8_t* q : neighbours) {
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                }
            } else {
                if (p[0] <= 64) continue;
                for (uint8_t* q : neighbours) q[0] = p[0];
            }
        }
    }
    std::memcpy(out, st->pixels, static_cast<size_t>(rows) * cols * bytes);
}

void generate_interference(uint32_t rows, uint32_t cols, const float* values, uint8_t* out) {
    const uint32_t P = static_cast<uint32_t>(trunc_i32(values[0]));
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* p = out + static_cast<size_t>(r) * cols * 3;
        const float row_red = cos_wrapped(10u * (P + r));
        const float row_green = cos_wrapped(P + r + 1000u);
        for (uint32_t c = 0; c < cols; ++c, p += 3) {
            const uint32_t x = P + 10u * c;
            p[0] = channel_byte(255.0f * (cos_wrapped(x) + row_red));
            p[1] = channel_byte(255.0f * (cos_wrapped(x + 9u * P + 10000u) + row_green));
            p[2] = 255;
        }
    }
}

}  // namespace

void effect2d_create_state(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, void** state_cell) {
    if (!state_cell) return;
    if (type != EFFECT2D_SPREAD) return;
    Effect2DSpreadState* st = static_cast<Effect2DSpreadState*>(std::calloc(1, sizeof(Effect2DSpreadState)));
    if (!st) return;
    const size_t area = static_cast<size_t>(width) * height;
    const size_t bytes = bpp / 8;
    st->pixels = static_cast<uint8_t*>(std::calloc(area * bytes + 1, 1));
    if (!st->pixels) {
        std::free(st);
        return;
    }
    st->step = 0.0f;
    *state_cell = st;

    std::srand(5);
    const size_t dots = area / 400;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (size_t k = 0; k < dots; ++k) {
        size_t position = static_cast<size_t>(uniform_draw() * w * h);
        if (position >= area) position = area - 1;
        uint8_t* p = st->pixels + position * bytes;
        if (bpp == 24) {
            const uint8_t red = channel_byte(256.0f * uniform_draw());
            const uint8_t green = channel_byte(256.0f * uniform_draw());
            const uint8_t blue = channel_byte(256.0f * uniform_draw());
            p[0] = red;
            p[1] = green;
            p[2] = blue;
        } else if (bpp == 8) {
            p[0] = channel_byte(64.0f + 192.0f * uniform_draw());
        }
    }
}

void effect2d_free_state(uint8_t type, uint16_t, uint16_t, uint8_t, void** state_cell) {
    if (!state_cell || type != EFFECT2D_SPREAD) return;
    Effect2DSpreadState* st = static_cast<Effect2DSpreadState*>(*state_cell);
    if (!st) return;
    std::free(st->pixels);
    std::free(st);
    *state_cell = nullptr;
}

void effect2d_generate(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, const float* values,
                       void** state_cell, uint8_t* out) {
    if (!values || !out) return;
    if (bpp != 24 && bpp != 8) return;
    const bool rgb = bpp == 24;
    // Rows of `height` pixels, `width` of them.
    const uint32_t rows = width, cols = height;
    if (type != EFFECT2D_RAMPS && type != EFFECT2D_SPREAD && !gfx_cos_table) return;
    switch (type) {
        case EFFECT2D_RAMPS: generate_ramps(rows, cols, rgb, values, out); break;
        case EFFECT2D_PLASMA: generate_plasma(rows, cols, rgb, values, out); break;
        case EFFECT2D_SPREAD: generate_spread(rows, cols, bpp, values, state_cell, out); break;
        case EFFECT2D_SWIRL: generate_swirl(rows, cols, rgb, values, out); break;
        case EFFECT2D_INTERFERENCE:
            if (rgb) generate_interference(rows, cols, values, out);
            break;
        default: break;
    }
}

void effect2d_update(uint32_t slot, HandlePool* effect2ds, const HandlePool* variables, uint32_t time,
                     uint8_t use_pbo) {
    Effect2D* e = pool_item<Effect2D>(slot, effect2ds);
    if (!e || (e->bpp != 24 && e->bpp != 8)) return;
    // Through single precision and back, as the 64-bit conversion does.
    const uint32_t t = static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(time)));
    float values[32] = {};
    if (e->type <= EFFECT2D_INTERFERENCE) {
        for (int32_t i = 0; i < effect2d_param_count[e->type]; ++i)
            values[i] = e->params[i] ? variable_evaluate_slot(variables, e->params[i], t) : 0.0f;
    }
    effect2d_upload(e, values, use_pbo, 0);
}
