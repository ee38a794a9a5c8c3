// The generators' kernels built for this CPU give the bytes of the baseline
// build: each kernel runs on both tables over the same inputs, edge values
// included, and the outputs are compared (on a CPU with no faster build the
// two tables are one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/effect2d.h"
#include "content/gen_kernels.h"
#include "content/texgen.h"
#include "database/cosine.h"

namespace {

// On a CPU with no faster build these two references name the same table, and every comparison
// trivially holds.
const GenKernels& base = gen_kernels_baseline;
const GenKernels& best = *gen_kernels_best();

struct Random {
    uint32_t s;
    uint32_t next() {
        // Only the top 24 bits of the state are returned, so next() lies in 0..16777215, and
        // uniform scales it by 1/2^24 to go from lo up to about hi.
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next()) / 16777216.0f; }
};

template <typename T>
void expect_same_bits(const std::vector<T>& a, const std::vector<T>& b, const char* what) {
    // Elements are compared with memcmp, so equal-bit NaNs match while 0.0 and -0.0 differ, which
    // operator== would get the other way round; the ASSERT leaves this helper at the first
    // mismatch.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(T)), 0) << what << " element " << i;
}

}  // namespace

TEST(GenKernels, TheGeneratorsStartOnTheTableOfThisCpu) {
    // The pointer the generators read starts on the best table.
    EXPECT_EQ(gen_kernels, gen_kernels_best());
    std::printf("kernels for this CPU: %s\n", best.name);
}

TEST(GenKernels, RampsMatch) {
    for (bool rgb : {true, false})
        for (uint32_t first : {0u, 7u, 254u, 255u, 4294967290u}) {
            const uint32_t rows = 37, cols = 53;
            // The buffers are prefilled with 1 and 2, so a byte written by only one kernel shows
            // up; a gray image fills rows * cols bytes, and the tail past that is cut off because
            // it still holds the differing fills. The first values include 254, 255 and a value
            // near 2^32, so that wrapping is exercised.
            std::vector<uint8_t> a(rows * cols * 3, 1), b(rows * cols * 3, 2);
            base.ramps(rows, cols, rgb, first, a.data());
            best.ramps(rows, cols, rgb, first, b.data());
            if (!rgb) a.resize(rows * cols), b.resize(rows * cols);
            expect_same_bits(a, b, "ramps");
        }
}

TEST(GenKernels, PointOperatorsMatch) {
    // Every pair of input bytes, and an odd tail.
    const size_t size = 65536 + 13;
    std::vector<uint8_t> in1(size), in2(size);
    for (size_t i = 0; i < size; ++i) {
        in1[i] = static_cast<uint8_t>(i);
        in2[i] = static_cast<uint8_t>(i >> 8 ^ i % 7);
    }
    const float params[][2] = {{1.0f, 1.0f},      {0.7f, 0.6f},    {-0.5f, 2.3f}, {0.004f, 0.0f},   {3.0f, -1.0f},
                               {16383.0f, -7.0f}, {1e10f, -1e10f}, {NAN, 0.5f},   {INFINITY, 1.0f}, {-3e7f, 2e9f}};
    const uint8_t types[] = {TEXOP_LAYER_ADD, TEXOP_LAYER_MUL, TEXOP_LAYER_MAX, TEXOP_LAYER_MIN, TEXOP_SCALE,
                             TEXOP_ADD,       TEXOP_MUL,       TEXOP_MAX,       TEXOP_MIN};
    for (const auto& p : params)
        for (uint8_t type : types) {
            // The near form only for the parameters it is chosen for.
            const bool near_ok = std::fabs(p[0]) < 16384.0f && std::fabs(p[1]) < 16384.0f;
            for (bool near : {false, true}) {
                if (near && !near_ok) continue;
                std::vector<uint8_t> a(size, 1), b(size, 2);
                base.point_operator(type, near, in1.data(), in2.data(), p, a.data(), size);
                best.point_operator(type, near, in1.data(), in2.data(), p, b.data(), size);
                SCOPED_TRACE(testing::Message() << "type " << int(type) << " p " << p[0] << " " << p[1]);
                expect_same_bits(a, b, "point operator");
            }
        }
}

TEST(GenKernels, NoiseMatches) {
    const float Ks[][3] = {{255.0f, 127.5f, 0.0f}, {-255.0f, 3e9f, 1e-3f}};
    for (const auto& K : Ks)
        for (uint32_t seed : {0u, 12345u, 0xffffffffu})
            for (size_t count : {1u, 7u, 256u, 1001u}) {
                std::vector<float> a(3 * count), b(3 * count);
                // The seeds are advanced in place and must end equal, so both kernels must consume
                // the same number of steps; each count makes three floats.
                uint32_t sa = seed, sb = seed;
                base.noise_values(&sa, K, a.data(), count);
                best.noise_values(&sb, K, b.data(), count);
                EXPECT_EQ(sa, sb);
                expect_same_bits(a, b, "noise");
            }
}

TEST(GenKernels, BlurRowsMatch) {
    Random rnd{5};
    for (int64_t n : {3, 4, 67, 256}) {
        const int64_t row = 3 * n;
        std::vector<uint8_t> up(row), mid(row), down(row);
        for (int64_t i = 0; i < row; ++i) {
            // Many bytes at the ends of the range, for the extreme sums.
            const uint32_t r = rnd.next();
            up[i] = static_cast<uint8_t>(r % 3 == 0 ? 255 : r);
            mid[i] = static_cast<uint8_t>(r % 5 == 0 ? 0 : r >> 8);
            down[i] = static_cast<uint8_t>(r % 2 == 0 ? 255 : r >> 16);
        }
        // Only bytes 3 to row - 3 are written, so the first and last pixels stay 0 on both sides;
        // for n = 3 the kernel covers a single pixel.
        std::vector<uint8_t> a(row, 0), b(row, 0);  // the first and last pixels are not the kernel's
        base.blur_row(up.data(), mid.data(), down.data(), a.data(), 3, row - 3);
        best.blur_row(up.data(), mid.data(), down.data(), b.data(), 3, row - 3);
        expect_same_bits(a, b, "blur");
    }
}

TEST(GenKernels, DistortRowsMatch) {
    Random rnd{11};
    // Both work areas are reused for every row, and after each row their weights and indices are
    // compared as well as the bytes.
    static GenDistortRow work_a, work_b;
    for (int32_t n : {1, 2, 5, 64, 67}) {
        const size_t size = 3 * static_cast<size_t>(n) * n;
        std::vector<float> fa(size + 1, 0.0f);
        for (size_t i = 0; i < size; ++i) fa[i] = static_cast<float>(rnd.next() % 256);
        const float fn = static_cast<float>(n);
        for (int round = 0; round < 6; ++round) {
            // Offsets that keep every position from -n up to 2n, whole
            // numbers and the ends of that range among them.
            std::vector<float> col_dy(n);
            for (int32_t c = 0; c < n; ++c) {
                const uint32_t pick = rnd.next() % 4;
                col_dy[c] = pick == 0 ? 0.0f : pick == 1 ? -fn : pick == 2 ? 1.0f : rnd.uniform(-fn, 1.0f);
            }
            // Each of the six rounds takes one dx: zero, the low end -n, 1, a random value,
            // negative zero and a half step.
            const float dxs[] = {0.0f, -fn, 1.0f, rnd.uniform(-fn, 1.0f), -0.0f, 0.5f};
            const float dx = dxs[round];
            for (int32_t r = 0; r < n; ++r) {
                std::vector<uint8_t> a(3 * n, 1), b(3 * n, 2);
                const float rf = static_cast<float>(r);
                base.distort_row(&work_a, fa.data(), col_dy.data(), n, rf, dx, a.data());
                best.distort_row(&work_b, fa.data(), col_dy.data(), n, rf, dx, b.data());
                SCOPED_TRACE(testing::Message() << "n " << n << " row " << r << " dx " << dx);
                expect_same_bits(a, b, "distort");
                // The weights too, which a byte seldom shows a last bit of.
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(std::memcmp(work_a.w[k], work_b.w[k], n * sizeof(float)), 0) << "weights " << k;
                ASSERT_EQ(std::memcmp(work_a.y1, work_b.y1, n * sizeof(int32_t)), 0);
                ASSERT_EQ(std::memcmp(work_a.x1, work_b.x1, n * sizeof(int32_t)), 0);
            }
        }
    }
}

// Near values stay within ±5000; far values include NaN at every 7th column and infinity at every
// 11th; 301 columns leave an odd tail.
TEST(GenKernels, PlasmaEntriesMatch) {
    Random rnd{3};
    const uint32_t cols = 301;
    std::vector<float> near_values(cols), far_values(cols);
    for (uint32_t c = 0; c < cols; ++c) {
        near_values[c] = rnd.uniform(-5000.0f, 5000.0f);
        far_values[c] = c % 7 == 0 ? NAN : c % 11 == 0 ? INFINITY : rnd.uniform(-3e9f, 3e9f);
    }
    const float ks[] = {651.8986469f, -651.8986469f, 1e-3f};
    for (float k : ks)
        for (bool near : {true, false}) {
            const std::vector<float>& v = near ? near_values : far_values;
            std::vector<uint32_t> a(cols), b(cols);
            base.plasma_entries(k, 12.5f, 0.37f, v.data(), cols, near, a.data());
            best.plasma_entries(k, 12.5f, 0.37f, v.data(), cols, near, b.data());
            expect_same_bits(a, b, "plasma entries");
        }
}

namespace {

// The image of fn run on the given table, the generators' own table put back
// after.
template <typename Fn>
std::vector<uint8_t> made_with(const GenKernels& table, size_t size, Fn fn) {
    // The 0x5a fill stays wherever fn writes nothing; the table used before is put back, so later
    // code runs on the table it had.
    std::vector<uint8_t> out(size, 0x5a);
    const GenKernels* chosen = gen_kernels;
    gen_kernels_use(&table);
    fn(out.data());
    gen_kernels_use(chosen);
    return out;
}

// A graph of one operator over a noise image and a sine one.
void graph_operator(uint8_t type, const float* params, int32_t n, uint8_t* out) {
    // Node 1 is noise and node 2 is sine, both drawn through a temporary Layer and marked ready;
    // layer 1 gets a copy of the sine pixels, and operator node 3 takes nodes 1 and 2 as inputs
    // and layer 1. If the operator produces no pixels, out keeps its fill.
    HandlePool* nodes = pool_create(sizeof(ProceduralTexture));
    HandlePool* layers = pool_create(sizeof(Layer));
    const size_t size = 3 * static_cast<size_t>(n) * n;
    const float noise[] = {1.0f, 0.9f, 0.8f, 3.0f};
    const float sine[] = {0.9f, 0.5f, 0.2f, 3.0f, 2.0f};
    for (const float* p : {noise, sine}) {
        ProceduralTexture* x = pool_item<ProceduralTexture>(pool_add(nodes), nodes);
        x->pixels = static_cast<uint8_t*>(std::calloc(size, 1));
        Layer layer;
        std::memset(&layer, 0, sizeof layer);
        layer.type = p == noise ? LAYER_NOISE : LAYER_SINE;
        std::memcpy(layer.params, p, (p == noise ? 4 : 5) * sizeof(float));
        layer.pixels = x->pixels;
        texgen_generate_layer(&layer, n);
        x->node_state = TEXNODE_READY;
    }
    Layer* l = pool_item<Layer>(pool_add(layers), layers);
    l->pixels = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(l->pixels, pool_item<ProceduralTexture>(2, nodes)->pixels, size);
    ProceduralTexture* op = pool_item<ProceduralTexture>(pool_add(nodes), nodes);
    op->type = type;
    std::memcpy(op->params, params, 4 * sizeof(float));
    op->input1 = 1;
    op->input2 = 2;
    op->layer_id = 1;
    op->node_state = TEXNODE_READY;
    texgen_evaluate_graph(nodes, layers, n);
    if (op->pixels) std::memcpy(out, op->pixels, size);
    // Pixels are freed for every node, the operator's included.
    for (uint32_t p = 1; p <= nodes->count; ++p) std::free(pool_item_at<ProceduralTexture>(p, nodes)->pixels);
    std::free(l->pixels);
    pool_destroy(nodes);
    pool_destroy(layers);
}

}  // namespace

TEST(GenKernels, GeneratorsMatchOnBothTables) {
    cosine_build_table();
    const int32_t n = 64;
    const size_t size = 3 * static_cast<size_t>(n) * n;
    const float noise[] = {0.5f, 1.0f, 0.25f, 77.0f};
    auto layer = [&](uint8_t* out) {
        Layer l;
        std::memset(&l, 0, sizeof l);
        l.type = LAYER_NOISE;
        std::memcpy(l.params, noise, sizeof noise);
        l.pixels = out;
        texgen_generate_layer(&l, n);
    };
    expect_same_bits(made_with(base, size, layer), made_with(best, size, layer), "noise Layer");
    const float radial[] = {0.2f, 0.8f, 0.4f, 0.9f, 0.1f, 0.5f, 2.3f, 20.0f};
    auto radial_layer = [&](uint8_t* out) {
        Layer l;
        std::memset(&l, 0, sizeof l);
        l.type = LAYER_RADIAL;
        std::memcpy(l.params, radial, sizeof radial);
        l.pixels = out;
        // Both tables draw the same 256-sided image, sized 3 * 256 * 256 to match.
        texgen_generate_layer(&l, 256);  // its least side
    };
    expect_same_bits(made_with(base, 3 * 256 * 256, radial_layer), made_with(best, 3 * 256 * 256, radial_layer),
                     "radial Layer");
    for (uint8_t type : {EFFECT2D_RAMPS, EFFECT2D_PLASMA})
        for (uint8_t bpp : {24, 8})
            for (float t : {0.0f, 123.25f, -33.0f}) {
                const float values[32] = {t, 0.25f * t, 3.0f};
                // The image is 64 x 48, not square; at 8 bpp only a third of the buffer is written
                // and the rest stays 0x5a on both tables.
                auto effect = [&](uint8_t* out) { effect2d_generate(type, 64, 48, bpp, values, nullptr, out); };
                expect_same_bits(made_with(base, 64 * 48 * 3, effect), made_with(best, 64 * 48 * 3, effect),
                                 "effect2d");
            }
    const struct {
        uint8_t type;
        float params[4];
    } ops[] = {
        {TEXOP_DISTORT, {0.05f, 0.03f, 3.0f, 2.0f}},
        {TEXOP_DISTORT, {0.0f, 0.0f, 0.0f, 0.0f}},
        {TEXOP_DISTORT, {2.5f, -1.5f, 7.0f, 5.0f}},
        {TEXOP_BLUR, {}},
        {TEXOP_ADD, {0.6f, 0.5f}},
        {TEXOP_LAYER_MIN, {1.2f, 0.8f}},
    };
    for (const auto& op : ops) {
        auto graph = [&](uint8_t* out) { graph_operator(op.type, op.params, 64, out); };
        SCOPED_TRACE(testing::Message() << "operator " << int(op.type));
        expect_same_bits(made_with(base, 3 * 64 * 64, graph), made_with(best, 3 * 64 * 64, graph), "graph");
    }
}

TEST(GenKernels, ChannelsMatch) {
    Random rnd{9};
    // Values sit at the edges of the byte and int32 ranges, with signed zeros, infinities, NaN and
    // a denormal, padded to 1003 with random values within ±70000.
    std::vector<float> values = {0.0f,           -0.0f,         0.5f, -0.5f, 255.9f,   256.0f,    -1.5f, 2147483520.0f,
                                 -2147483648.0f, 2147483648.0f, 3e9f, -3e9f, INFINITY, -INFINITY, NAN,   1e-40f};
    while (values.size() < 1003) values.push_back(rnd.uniform(-70000.0f, 70000.0f));
    std::vector<uint8_t> a(values.size(), 1), b(values.size(), 2);
    base.channels(values.data(), a.data(), values.size());
    best.channels(values.data(), b.data(), values.size());
    expect_same_bits(a, b, "channels");
}
