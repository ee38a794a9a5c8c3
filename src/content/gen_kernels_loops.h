// The loops of gen_kernels.h, included by gen_kernels.cpp once per target
// inside a namespace of that target, with GEN_TARGET naming the target of
// the functions that hold the loops (gen_kernels.cpp makes their table). Arithmetic is single precision in the
// order written, as in the generators these loops came from.

inline uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t cap_byte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v > 255 ? 255 : v)); }
inline int32_t min3(int32_t a, int32_t b, int32_t c) {
    const int32_t m = a < b ? a : b;
    return m < c ? m : c;
}

// The x86 truncation written as a select of the value, so that whole images
// convert at once: NaN and values out of range give INT32_MIN.
inline int32_t trunc_i32(float v) {
    return static_cast<int32_t>((v >= -2147483648.0f && v < 2147483648.0f) ? v : -2147483648.0f);
}

template <bool Near>
inline int32_t op_trunc(float v) {
    return Near ? static_cast<int32_t>(v) : trunc_i32(v);
}

GEN_TARGET void ramps(uint32_t rows, uint32_t cols, bool rgb, uint32_t first, uint8_t* out) {
    const uint32_t F = first;
    if (rgb) {
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* p = out + static_cast<size_t>(r) * cols * 3;
            for (uint32_t c = 0; c < cols; ++c, p += 3) {
                p[0] = static_cast<uint8_t>((F + r) % 255u);
                p[1] = static_cast<uint8_t>((F + c) % 255u);
                p[2] = static_cast<uint8_t>((F + r + c) % 255u);
            }
        }
    } else {
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* p = out + static_cast<size_t>(r) * cols;
            for (uint32_t c = 0; c < cols; ++c) p[c] = static_cast<uint8_t>((F + r + c) % 255u);
        }
    }
}

template <bool Near>
GEN_TARGET void point_loop(uint8_t type, const uint8_t* a, const uint8_t* c, const float* p, uint8_t* dst,
                           size_t size) {
    const float p0 = p[0], p1 = p[1];
    switch (type) {
        case TEXOP_LAYER_ADD:
        case TEXOP_ADD:
            for (size_t i = 0; i < size; ++i)
                dst[i] = clamp_byte(op_trunc<Near>(static_cast<float>(a[i]) * p0 + static_cast<float>(c[i]) * p1));
            break;
        case TEXOP_LAYER_MUL:
            for (size_t i = 0; i < size; ++i) dst[i] = cap_byte(op_trunc<Near>(static_cast<float>(a[i] * c[i]) * p0));
            break;
        case TEXOP_MUL:
            for (size_t i = 0; i < size; ++i) dst[i] = clamp_byte(op_trunc<Near>(static_cast<float>(a[i] * c[i]) * p0));
            break;
        case TEXOP_LAYER_MAX:
        case TEXOP_MAX:
            for (size_t i = 0; i < size; ++i) {
                const int32_t u = op_trunc<Near>(static_cast<float>(a[i]) * p0);
                const int32_t v = op_trunc<Near>(static_cast<float>(c[i]) * p1);
                dst[i] = cap_byte(u > v ? u : v);
            }
            break;
        case TEXOP_LAYER_MIN:
        case TEXOP_MIN:
            for (size_t i = 0; i < size; ++i)
                dst[i] = cap_byte(min3(op_trunc<Near>(static_cast<float>(a[i]) * p0),
                                       op_trunc<Near>(static_cast<float>(c[i]) * p1), 255));
            break;
        case TEXOP_SCALE:
            for (size_t i = 0; i < size; ++i) dst[i] = cap_byte(op_trunc<Near>(static_cast<float>(a[i]) * p0));
            break;
        default: break;
    }
}

GEN_TARGET void point_operator(uint8_t type, bool near, const uint8_t* a, const uint8_t* c, const float* p,
                               uint8_t* dst, size_t size) {
    if (near)
        point_loop<true>(type, a, c, p, dst, size);
    else
        point_loop<false>(type, a, c, p, dst, size);
}

// The generator's steps four at a time from one state, through its
// multipliers and increments of one to four steps (the same arithmetic
// modulo 2^32), so they need not wait for each other.
GEN_TARGET void noise_values(uint32_t* state, const float* K, float* values, size_t count) {
    constexpr uint32_t a1 = 1103515245u, c1 = 12345u;
    constexpr uint32_t a2 = a1 * a1, c2 = a1 * c1 + c1;
    constexpr uint32_t a3 = a1 * a2, c3 = a1 * c2 + c1;
    constexpr uint32_t a4 = a1 * a3, c4 = a1 * c3 + c1;
    constexpr size_t chunk = 256;
    float draws[chunk];
    const float k0 = K[0], k1 = K[1], k2 = K[2];
    uint32_t s = *state;
    for (size_t i0 = 0; i0 < count; i0 += chunk) {
        const size_t len = count - i0 < chunk ? count - i0 : chunk;
        size_t j = 0;
        for (; j + 4 <= len; j += 4) {
            const uint32_t s1 = a1 * s + c1, s2 = a2 * s + c2, s3 = a3 * s + c3, s4 = a4 * s + c4;
            draws[j] = static_cast<float>((s1 >> 16) & 0x7fffu) * 0.000030517578125f;
            draws[j + 1] = static_cast<float>((s2 >> 16) & 0x7fffu) * 0.000030517578125f;
            draws[j + 2] = static_cast<float>((s3 >> 16) & 0x7fffu) * 0.000030517578125f;
            draws[j + 3] = static_cast<float>((s4 >> 16) & 0x7fffu) * 0.000030517578125f;
            s = s4;
        }
        for (; j < len; ++j) {
            s = a1 * s + c1;
            draws[j] = static_cast<float>((s >> 16) & 0x7fffu) * 0.000030517578125f;
        }
        float* v = values + 3 * i0;
        for (j = 0; j < len; ++j) {
            float d = draws[j];
            if (d < 0.0f) d = 0.0f;
            if (d > 1.0f) d = 1.0f;
            v[3 * j] = d * k0;
            v[3 * j + 1] = d * k1;
            v[3 * j + 2] = d * k2;
        }
    }
    *state = s;
}

GEN_TARGET void blur_row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int64_t begin,
                         int64_t end) {
    for (int64_t i = begin; i < end; ++i)
        out[i] = gen_blur_formula(static_cast<uint16_t>(up[i - 3] + up[i] + up[i + 3] + mid[i - 3] + mid[i] +
                                                        mid[i + 3] + down[i - 3] + down[i] + down[i + 3]));
}

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

inline v4f load4(const float* p) {
    v4f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// f where the condition holds, else +0, chosen through its bits: a select
// of floats (or of the integers they are converted from) the compiler may
// turn into a branch around the arithmetic, which keeps a loop from
// vectorising.
inline float float_if(bool condition, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits &= 0u - static_cast<uint32_t>(condition);
    float chosen;
    std::memcpy(&chosen, &bits, sizeof chosen);
    return chosen;
}

// A sample position from -n up to 2n moved into 0..n keeping its fraction:
// after the add of n it lies in 0..2n, so its floor is its truncation and
// the remainder one subtraction. Adding +0 leaves v as it is (a -0 becomes
// +0, which changes nothing after); -fn is the float of -n exactly.
inline float wrap_near(float v, int32_t n, float fn) {
    v = v + float_if(v < 0.0f, fn);
    const int32_t iv = static_cast<int32_t>(v);
    return float_if(iv >= n, -fn) + v;
}

GEN_TARGET void distort_row(GenDistortRow* d, const float* fa, const float* col_dy, int32_t n, float rf, float dx,
                            uint8_t* out) {
    const float fn = static_cast<float>(n);
    const int32_t row_floats = 3 * n;
    // Positions, sample offsets and weights: each sample's distance from the
    // point over their sum. X and Y lie in 0..n, so their floors are their
    // truncations.
    for (int32_t c = 0; c < n; ++c) {
        const float X = wrap_near(static_cast<float>(c) + dx, n, fn);
        const float Y = wrap_near(rf + col_dy[c], n, fn);
        const int32_t cx_raw = static_cast<int32_t>(X), cy_raw = static_cast<int32_t>(Y);
        const float fx = X - static_cast<float>(cx_raw);
        const float fy = Y - static_cast<float>(cy_raw);
        const int32_t cx = cx_raw == n ? 0 : cx_raw, cy = cy_raw == n ? 0 : cy_raw;
        d->x0[c] = 3 * cx;
        d->x1[c] = cx + 1 == n ? 0 : 3 * (cx + 1);
        d->y0[c] = row_floats * cy;
        d->y1[c] = cy + 1 == n ? 0 : row_floats * (cy + 1);
        float weights[4];
        gen_distort_weights(fx, fy, weights);
        for (int k = 0; k < 4; ++k) d->w[k][c] = weights[k];
    }
    // The three channels of a pixel at once, in the lanes of one vector (the
    // fourth lane reads the next float and is dropped); the sums become
    // bytes in a pass of their own. With the fractions
    // in 0..1 the weights are finite and add up to about 1, so each byte's
    // weighted sum lies in 0..256 and converts without the range check.
    for (int32_t c = 0; c < n; ++c) {
        const int32_t y0 = d->y0[c], y1 = d->y1[c], x0 = d->x0[c], x1 = d->x1[c];
        const float wtl = d->w[0][c], wtr = d->w[1][c], wbl = d->w[2][c], wbr = d->w[3][c];
        const v4f v = ((load4(fa + y0 + x0) * v4f{wtl, wtl, wtl, wtl} + load4(fa + y0 + x1) * v4f{wtr, wtr, wtr, wtr}) +
                       load4(fa + y1 + x0) * v4f{wbl, wbl, wbl, wbl}) +
                      load4(fa + y1 + x1) * v4f{wbr, wbr, wbr, wbr};
        const v4i b = __builtin_convertvector(v, v4i);
        std::memcpy(d->sums + 4 * c, &b, sizeof b);
    }
    for (int32_t c = 0; c < n; ++c, out += 3) {
        out[0] = static_cast<uint8_t>(static_cast<uint32_t>(d->sums[4 * c]));
        out[1] = static_cast<uint8_t>(static_cast<uint32_t>(d->sums[4 * c + 1]));
        out[2] = static_cast<uint8_t>(static_cast<uint32_t>(d->sums[4 * c + 2]));
    }
}

GEN_TARGET void channels(const float* values, uint8_t* out, size_t count) {
    // A select of the value, so that the loop converts several at a time.
    for (size_t i = 0; i < count; ++i) {
        const float v = values[i];
        const bool in_range = v >= -2147483648.0f && v < 2147483648.0f;
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(in_range ? v : 0.0f)));
    }
}

GEN_TARGET void plasma_entries(float k, float s, float f, const float* values, uint32_t cols, bool near,
                               uint32_t* entries) {
    if (near) {
        for (uint32_t c = 0; c < cols; ++c) entries[c] = gen_entry_near(k * (s + f * values[c]));
    } else {
        for (uint32_t c = 0; c < cols; ++c) entries[c] = gen_entry_checked(k * (s + f * values[c]));
    }
}
