// The generators' hot loops, built twice on x86: for the baseline target and
// for AVX2 (without FMA, so that no product and sum fuse). Both builds come
// from the same source and give the same bytes; gen_kernels is the table
// chosen once at start for the running CPU (gen_kernels.cpp). Other targets
// have the baseline table only.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

enum : int32_t { GEN_DISTORT_MAX_SIDE = 1024 };

// Per-row work of the distortion: sample offsets (in floats) and weights.
struct GenDistortRow {
    int32_t x0[GEN_DISTORT_MAX_SIDE], x1[GEN_DISTORT_MAX_SIDE], y0[GEN_DISTORT_MAX_SIDE], y1[GEN_DISTORT_MAX_SIDE];
    float w[4][GEN_DISTORT_MAX_SIDE];
    int32_t sums[4 * GEN_DISTORT_MAX_SIDE];  // a pixel's three converted sums and one unused
};

// The distortion's weights of the four samples around a point fx, fy past
// the top-left one (top left, top right, bottom left, bottom right): each
// sample's distance from the point over their sum.
inline void gen_distort_weights(float fx, float fy, float w[4]) {
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    const float dtl = std::sqrt(fy * fy + fx * fx);
    const float dtr = std::sqrt(gx * gx + fy * fy);
    const float dbl = std::sqrt(fx * fx + gy * gy);
    const float dbr = std::sqrt(gx * gx + gy * gy);
    const float inv_s = 1.0f / (((dtl + dtr) + dbl) + dbr);
    w[0] = dtl * inv_s;
    w[1] = dtr * inv_s;
    w[2] = dbl * inv_s;
    w[3] = dbr * inv_s;
}

struct GenKernels {
    const char* name;
    // Effect2D ramps: first is the frame's start value F (rgb) or B.
    void (*ramps)(uint32_t rows, uint32_t cols, bool rgb, uint32_t first, uint8_t* out);
    // A point operator of the graph over size bytes (near: p0 and p1 keep
    // every value within the 32-bit range).
    void (*point_operator)(uint8_t type, bool near, const uint8_t* a, const uint8_t* c, const float* p, uint8_t* dst,
                           size_t size);
    // count noise values: three channel values 0..255 * K per draw of the
    // generator at *state.
    void (*noise_values)(uint32_t* state, const float* K, float* values, size_t count);
    // Blur bytes i of begin..end-1 of a row from its rows above, at and below
    // (their left and right neighbours 3 bytes away).
    void (*blur_row)(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int64_t begin,
                     int64_t end);
    // One distortion row whose sample positions lie from -n up to 2n: fa is
    // the input as floats (one float of padding after it), col_dy the rows'
    // offsets per column, rf the row, dx its column offset.
    void (*distort_row)(GenDistortRow* d, const float* fa, const float* col_dy, int32_t n, float rf, float dx,
                        uint8_t* out);
    // The desktop programs' channel conversion (texgen_channels) of count
    // values: the low eight bits of the truncation, 0 out of range.
    void (*channels)(const float* values, uint8_t* out, size_t count);
    // The plasma's table entries of K * (s + f * v) along a row of values.
    void (*plasma_entries)(float k, float s, float f, const float* values, uint32_t cols, bool near, uint32_t* entries);
};

extern const GenKernels gen_kernels_baseline;
// The table of the running CPU: the fastest one it can run.
const GenKernels* gen_kernels_best();
// The table the generators use: gen_kernels_best() unless changed.
extern const GenKernels* gen_kernels;
void gen_kernels_use(const GenKernels* table);

// Cosine-table entries of the plasma and the swirl: entry e of 0..8191
// stands for trunc(x) = i with e = (i & 4095) + 4096 for a negative i.
inline uint32_t gen_entry_of(int32_t i) {
    const uint32_t u = static_cast<uint32_t>(i);
    return (u & 4095u) | ((u >> 19) & 4096u);
}

// The entry of x, where x outside the 32-bit range (or NaN) counts as 0.
inline uint32_t gen_entry_checked(float x) {
    const float y = (x >= -2147483648.0f && x < 2147483648.0f) ? x : 0.0f;
    return gen_entry_of(static_cast<int32_t>(y));
}

// The entry of x for an x known to lie within +-2^30.
inline uint32_t gen_entry_near(float x) { return gen_entry_of(static_cast<int32_t>(x)); }

// The blur's byte for a neighbourhood sum of 0 to 9 * 255, trunc(sum *
// 0.111111111) in double precision: (sum - 1) / 9 rounded down (0 for the
// sum 0) as a multiply and a shift (the graph checks it for every sum once).
inline uint8_t gen_blur_formula(uint16_t sum) {
    const uint16_t t = static_cast<uint16_t>(sum ? sum - 1 : 0);
    return static_cast<uint8_t>((static_cast<uint32_t>(t) * 7282u) >> 16);
}
