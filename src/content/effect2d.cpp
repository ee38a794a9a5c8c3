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

#include "content/gen_kernels.h"
#include "database/cosine.h"
#include "database/variable.h"
#include "runtime/base/numeric.h"

const int32_t effect2d_param_count[5] = {2, 1, 1, 1, 1};
const float effect2d_plasma_depth[6] = {0.10f, 0.12f, 0.09f, 0.07f, 0.13f, 0.135f};
const float effect2d_plasma_speed[6] = {0.18f, 0.20f, 0.17f, 0.22f, 0.12f, 0.20f};
const float effect2d_plasma_freq[6] = {0.12f, 0.15f, 0.13f, 0.14f, 0.10f, 0.08f};

namespace {

const float K = 651.8986469f;  // radians to cosine-table steps

// The table value at offset i mod 4096.
float cos_wrapped(uint32_t i) { return cosine_table[4096 + (i & 4095u)]; }

float sin_single(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cos_single(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

uint8_t channel_byte(float value) { return static_cast<uint8_t>(effect2d_channel(value)); }

float uniform_draw() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); }

void generate_ramps(uint32_t rows, uint32_t cols, bool rgb, const float* values, uint8_t* out) {
    // The start value: F of the rgb ramps, B of the luminance one.
    const uint32_t first = effect2d_channel(values[0] + (rgb ? values[1] : values[2]));
    gen_kernels->ramps(rows, cols, rgb, first, out);
}

// The plasma and the swirl read the cosine table through entries of their
// own: entry e of 0..8191 stands for trunc(x) = i with e = (i & 4095) + 4096
// for a negative i, so that e needs no remainder. Entry e < 4096 is table
// entry 4096 + e; entry 4096 + j is table entry j for j > 0 (the negative
// offset j - 4096) and 4096 for j = 0 (gen_entry_of).
int32_t table_source(int32_t e) {
    if (e < 4096) return 4096 + e;
    return e == 4096 ? 4096 : e - 4096;
}

// Work areas of the plasma and the swirl, kept between refreshes.
struct PlasmaWork {
    float glow[8192];       // 63 * (1 + cos) by entry: a channel's first factor
    float lift[8192];       // 1 + cos by entry: its second factor
    float x_glow[8192][4];  // swirl: the first factors of the three channels, by X's entry
    float y_lift[8192][4];  // swirl: the second factors, by Y's entry
    float* column;          // 4 * cols floats of per-column terms
    uint32_t* entry;        // 6 * cols entries of one row
    uint32_t cols;
};
PlasmaWork* plasma_work = nullptr;

PlasmaWork* plasma_work_for(uint32_t cols) {
    if (!plasma_work) plasma_work = static_cast<PlasmaWork*>(std::calloc(1, sizeof(PlasmaWork)));
    PlasmaWork* w = plasma_work;
    if (!w) return nullptr;
    if (w->cols < cols) {
        std::free(w->column);
        std::free(w->entry);
        w->column = static_cast<float*>(std::malloc(4 * static_cast<size_t>(cols) * sizeof(float)));
        w->entry = static_cast<uint32_t*>(std::malloc(6 * static_cast<size_t>(cols) * sizeof(uint32_t)));
        w->cols = w->column && w->entry ? cols : 0;
        if (!w->cols) return nullptr;
    }
    for (int32_t e = 0; e < 8192; ++e) {
        const float c = cosine_table[table_source(e)];
        w->lift[e] = 1.0f + c;
        w->glow[e] = 63.0f * (1.0f + c);
    }
    return w;
}

// Channel n reads cosT(K * (speed * T + (1 + depth * Q) * freq * X)) and
// cosT(K * (speed * T + (1 + depth * U) * freq * Y)), its tables' entries 2n
// and 2n + 1; these are the constant terms, each product in that order.
struct PlasmaChannels {
    float s[6];  // speed * T
    float f[6];  // (1 + depth * Q or U) * freq
};

PlasmaChannels plasma_channels(float T, float Q, float U) {
    PlasmaChannels pc;
    for (int k = 0; k < 6; ++k) {
        pc.s[k] = effect2d_plasma_speed[k] * T;
        pc.f[k] = (1.0f + effect2d_plasma_depth[k] * (k % 2 == 0 ? Q : U)) * effect2d_plasma_freq[k];
    }
    return pc;
}

// Whether every table offset K * (s + f * v) with |v| <= bound lies within
// +-2^30, so that it converts without the range check.
bool offsets_near(const PlasmaChannels& pc, double x_bound, double y_bound) {
    for (int k = 0; k < 6; ++k) {
        const double v = k % 2 == 0 ? x_bound : y_bound;
        const double most =
            652.0 * (std::fabs(static_cast<double>(pc.s[k])) + std::fabs(static_cast<double>(pc.f[k])) * v) * 1.001 +
            1.0;
        if (!(most < 1073741824.0)) return false;
    }
    return true;
}

// Entries of one channel's two offsets along a row of X and Y values.
void channel_entries(float s_a, float f_a, float s_b, float f_b, const float* xs, const float* ys, uint32_t cols,
                     bool near, uint32_t* ea, uint32_t* eb) {
    gen_kernels->plasma_entries(K, s_a, f_a, xs, cols, near, ea);
    gen_kernels->plasma_entries(K, s_b, f_b, ys, cols, near, eb);
}

// A channel value Pch = trunc(63 (1 + cos a) (1 + cos b)) lies in 0..252,
// which every program converts alike.
uint8_t pch(float glow, float lift) { return static_cast<uint8_t>(static_cast<int32_t>(glow * lift)); }

// One plasma row from its X and Y values.
void plasma_row(PlasmaWork* w, const PlasmaChannels& pc, const float* xs, const float* ys, uint32_t cols, bool rgb,
                bool near, uint8_t* out) {
    uint32_t* e = w->entry;
    const uint32_t n_channels = rgb ? 3 : 1;
    for (uint32_t n = 0; n < n_channels; ++n)
        channel_entries(pc.s[2 * n], pc.f[2 * n], pc.s[2 * n + 1], pc.f[2 * n + 1], xs, ys, cols, near,
                        e + 2 * n * cols, e + (2 * n + 1) * cols);
    const float* glow = w->glow;
    const float* lift = w->lift;
    if (!rgb) {
        for (uint32_t c = 0; c < cols; ++c) out[c] = pch(glow[e[c]], lift[e[cols + c]]);
        return;
    }
    const uint32_t *e0 = e, *e1 = e + cols, *e2 = e + 2 * cols, *e3 = e + 3 * cols, *e4 = e + 4 * cols,
                   *e5 = e + 5 * cols;
    for (uint32_t c = 0; c < cols; ++c, out += 3) {
        out[0] = pch(glow[e0[c]], lift[e1[c]]);
        out[1] = pch(glow[e2[c]], lift[e3[c]]);
        out[2] = pch(glow[e4[c]], lift[e5[c]]);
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
    PlasmaWork* w = plasma_work_for(cols);
    if (!w) return;
    const PlasmaChannels pc = plasma_channels(T, Q, U);
    // X = h cos(A) cx + h sin(A) ry and Y = h sin(A) cx + h (1 - cos(A)) ry,
    // each product taken in that order; cx and ry lie within 126 + |0.08 T|.
    const float hc = h * cA, hs = h * sA, hd = h * (1.0f - cA);
    const double term = 126.0 + std::fabs(0.08 * static_cast<double>(T));
    const bool near = offsets_near(pc, (std::fabs(hc) + std::fabs(hs)) * term * 1.001,
                                   (std::fabs(hs) + std::fabs(hd)) * term * 1.001);
    float* cx = w->column;
    float* xs = cx + cols;
    float* ys = xs + cols;
    for (uint32_t c = 0; c < cols; ++c) cx[c] = 63.0f * (1.0f - cosine_at(static_cast<float>(c) * Kc)) + 0.06f * T;
    const size_t bytes = rgb ? 3 : 1;
    for (uint32_t r = 0; r < rows; ++r) {
        const float ry = 63.0f * (1.0f - cosine_at(static_cast<float>(r) * Kr)) + 0.08f * T;
        const float xr = hs * ry, yr = hd * ry;
        for (uint32_t c = 0; c < cols; ++c) {
            xs[c] = hc * cx[c] + xr;
            ys[c] = hs * cx[c] + yr;
        }
        plasma_row(w, pc, xs, ys, cols, rgb, near, out + static_cast<size_t>(r) * cols * bytes);
    }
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
    PlasmaWork* w = plasma_work_for(cols);
    if (!w) return;
    const PlasmaChannels pc = plasma_channels(T, Q, U);
    // X = 63 v (1 - cosT(Rs (c cos(A) + r sin(A)))) + 0.08 T v and
    // Y = 63 v (1 - cosT(Ss (c sin(A) + r (1 - cos(A))))) + 0.06 T v depend
    // on the pixel only through their entries, and so do the channels'
    // factors: those are tabulated by entry once per image.
    const float v63 = 63.0f * v, xo = 0.08f * T * v, yo = 0.06f * T * v, dA = 1.0f - cA;
    for (int32_t e = 0; e < 8192; ++e) {
        const float c = cosine_table[table_source(e)];
        const float X = v63 * (1.0f - c) + xo;
        const float Y = v63 * (1.0f - c) + yo;
        for (int n = 0; n < 3; ++n) {
            w->x_glow[e][n] = w->glow[gen_entry_checked(K * (pc.s[2 * n] + pc.f[2 * n] * X))];
            w->y_lift[e][n] = w->lift[gen_entry_checked(K * (pc.s[2 * n + 1] + pc.f[2 * n + 1] * Y))];
        }
    }
    float* ccos = w->column;  // c cos(A) and c sin(A) per column
    float* csin = ccos + cols;
    for (uint32_t c = 0; c < cols; ++c) {
        const float cf = static_cast<float>(c);
        ccos[c] = cf * cA;
        csin[c] = cf * sA;
    }
    // |c cos(A) + r sin(A)| and |c sin(A) + r (1 - cos(A))| stay below 3 * 65536.
    const bool near = std::fabs(static_cast<double>(Rs)) * 196608.0 < 1073741824.0 &&
                      std::fabs(static_cast<double>(Ss)) * 196608.0 < 1073741824.0;
    uint32_t* ex = w->entry;
    uint32_t* ey = ex + cols;
    const size_t bytes = rgb ? 3 : 1;
    for (uint32_t r = 0; r < rows; ++r) {
        const float rf = static_cast<float>(r);
        const float rx = rf * sA, ry = rf * dA;
        if (near) {
            for (uint32_t c = 0; c < cols; ++c) ex[c] = gen_entry_near(Rs * (ccos[c] + rx));
            for (uint32_t c = 0; c < cols; ++c) ey[c] = gen_entry_near(Ss * (csin[c] + ry));
        } else {
            for (uint32_t c = 0; c < cols; ++c) ex[c] = gen_entry_checked(Rs * (ccos[c] + rx));
            for (uint32_t c = 0; c < cols; ++c) ey[c] = gen_entry_checked(Ss * (csin[c] + ry));
        }
        uint8_t* p = out + static_cast<size_t>(r) * cols * bytes;
        if (!rgb) {
            for (uint32_t c = 0; c < cols; ++c) p[c] = pch(w->x_glow[ex[c]][0], w->y_lift[ey[c]][0]);
            continue;
        }
        for (uint32_t c = 0; c < cols; ++c, p += 3) {
            const float* g = w->x_glow[ex[c]];
            const float* f = w->y_lift[ey[c]];
            p[0] = pch(g[0], f[0]);
            p[1] = pch(g[1], f[1]);
            p[2] = pch(g[2], f[2]);
        }
    }
}

void generate_spread(uint32_t rows, uint32_t cols, uint8_t bpp, const float* values, void** state_cell, uint8_t* out) {
    Effect2DSpreadState* st = state_cell ? static_cast<Effect2DSpreadState*>(*state_cell) : nullptr;
    if (!st || !st->pixels) return;
    const size_t bytes = bpp / 8;
    const int32_t s = numeric_float_to_int(values[0]);
    // Picks stay off the border, so a side of at least 3 is needed.
    if (s != numeric_float_to_int(st->step) && rows >= 3 && cols >= 3) {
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
    const uint32_t P = static_cast<uint32_t>(numeric_float_to_int(values[0]));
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
    if (type != EFFECT2D_RAMPS && type != EFFECT2D_SPREAD && !cosine_table) return;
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
