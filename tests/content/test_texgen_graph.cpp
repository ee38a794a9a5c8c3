// The procedural texture graph: operators on small images, the evaluation
// order, hostile links and the output upload.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/texgen.h"
#include "database/cosine.h"
#include "render/gfx.h"
#include "vt_test.h"

namespace {

constexpr uint8_t SOURCE = 0;  // not an operator: keeps the image it is given

// Owns a node pool and a Layer pool, each image n x n RGB bytes; the destructor frees every pixel
// buffer, whether copied in here or allocated by an evaluation.
struct Graph {
    HandlePool* nodes = pool_create(sizeof(ProceduralTexture));
    HandlePool* layers = pool_create(sizeof(Layer));
    int n;
    explicit Graph(int side) : n(side) {}
    ~Graph() {
        // Pixels are freed by pool position 1 to count, which visits every live node regardless of
        // its slot number.
        for (uint32_t p = 1; p <= nodes->count; ++p) std::free(pool_item_at<ProceduralTexture>(p, nodes)->pixels);
        for (uint32_t p = 1; p <= layers->count; ++p) std::free(pool_item_at<Layer>(p, layers)->pixels);
        pool_destroy(nodes);
        pool_destroy(layers);
    }
    size_t size() const { return static_cast<size_t>(n) * n * 3; }
    // New nodes are READY with their inputs and first two parameters; 0 is returned when no node
    // can be had at the new slot.
    uint32_t add(uint8_t type, int32_t input1 = 0, int32_t input2 = 0, float p0 = 0, float p1 = 0) {
        uint32_t slot = pool_add(nodes);
        ProceduralTexture* t = node(slot);
        if (!t) return 0;
        std::memset(t, 0, sizeof *t);
        t->type = type;
        t->input1 = input1;
        t->input2 = input2;
        t->params[0] = p0;
        t->params[1] = p1;
        t->node_state = TEXNODE_READY;
        return slot;
    }
    // A finished node holding the given image.
    uint32_t source(const std::vector<uint8_t>& pixels) {
        // A DONE node holding a copy of the image, which evaluation reads as a finished input.
        uint32_t slot = add(SOURCE);
        node(slot)->pixels = copy(pixels);
        node(slot)->node_state = TEXNODE_DONE;
        return slot;
    }
    uint32_t uniform_source(uint8_t v) { return source(std::vector<uint8_t>(size(), v)); }
    // A Layer filled with one byte value, for the layer operators.
    uint32_t layer(uint8_t v) {
        uint32_t slot = pool_add(layers);
        Layer* l = pool_item<Layer>(slot, layers);
        if (!l) return 0;
        std::memset(l, 0, sizeof *l);
        l->pixels = copy(std::vector<uint8_t>(size(), v));
        return slot;
    }
    uint8_t* copy(const std::vector<uint8_t>& pixels) const {
        uint8_t* p = static_cast<uint8_t*>(std::malloc(pixels.size()));
        std::memcpy(p, pixels.data(), pixels.size());
        return p;
    }
    ProceduralTexture* node(uint32_t slot) const { return pool_item<ProceduralTexture>(slot, nodes); }
    // Appends each slot to the node's output list, duplicates and invalid slots included, so tests
    // can build malformed links.
    void link(uint32_t from, std::initializer_list<uint32_t> outputs) {
        ProceduralTexture* t = node(from);
        for (uint32_t o : outputs) t->outputs[t->output_count++] = o;
    }
    void evaluate(uint32_t slot) { texgen_evaluate_node(nodes, layers, n, node(slot)); }
    void evaluate_all() { texgen_evaluate_graph(nodes, layers, n); }
    std::vector<uint8_t> image(uint32_t slot) const {
        const ProceduralTexture* t = node(slot);
        if (!t->pixels) return {};
        return std::vector<uint8_t>(t->pixels, t->pixels + size());
    }
    // Byte k of pixel (r, c) sits at 3 (r n + c) + k.
    uint8_t byte(uint32_t slot, int r, int c, int k = 0) const { return node(slot)->pixels[3 * (r * n + c) + k]; }
};

// Distinct bytes: row r, column c, channel k.
std::vector<uint8_t> ramp(int n) {
    // With n = 4 every byte is distinct, from 0 to 3 * 40 + 3 * 9 + 2 = 149.
    std::vector<uint8_t> v(static_cast<size_t>(n) * n * 3);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            for (int k = 0; k < 3; ++k) v[3 * (r * n + c) + k] = static_cast<uint8_t>(r * 40 + c * 9 + k);
    return v;
}

void expect_all(const std::vector<uint8_t>& img, uint8_t want, const char* what) {
    ASSERT_FALSE(img.empty()) << what;
    for (size_t i = 0; i < img.size(); ++i) ASSERT_EQ(img[i], want) << what << " byte " << i;
}

}  // namespace

TEST(TexgenGraph, PointOperators) {
    struct Case {
        uint8_t type;
        float p0, p1;
        uint8_t a, b, want;  // b is the second input or the Layer
    } cases[] = {
        {TEXOP_LAYER_ADD, 1, 1, 100, 50, 150},
        {TEXOP_LAYER_ADD, 1, 1, 200, 100, 255},
        {TEXOP_LAYER_ADD, -1, 0, 10, 0, 0},
        {TEXOP_LAYER_ADD, 0.5f, 0.25f, 101, 3, 51},
        {TEXOP_LAYER_MUL, 10, 0, 2, 3, 60},
        {TEXOP_LAYER_MUL, 1, 0, 200, 200, 255},
        {TEXOP_LAYER_MUL, -1, 0, 1, 1, 255},
        {TEXOP_LAYER_MUL, 0.001f, 0, 255, 255, 65},
        {TEXOP_LAYER_MAX, 1, 1, 10, 20, 20},
        {TEXOP_LAYER_MAX, -1, 0, 10, 0, 0},
        {TEXOP_LAYER_MAX, -1, -2, 10, 10, 246},
        {TEXOP_LAYER_MAX, 3, 0, 100, 0, 255},
        {TEXOP_LAYER_MIN, 1, 1, 10, 20, 10},
        {TEXOP_LAYER_MIN, 2, 2, 200, 250, 255},
        {TEXOP_LAYER_MIN, -1, 1, 10, 5, 246},
        {TEXOP_INVERT, 0, 0, 0, 0, 255},
        {TEXOP_INVERT, 0, 0, 100, 0, 155},
        {TEXOP_INVERT, 0, 0, 255, 0, 0},
        {TEXOP_SCALE, -1, 0, 1, 0, 255},
        {TEXOP_SCALE, 3, 0, 100, 0, 255},
        {TEXOP_SCALE, 0.5f, 0, 101, 0, 50},
        {TEXOP_SCALE, 1e10f, 0, 1, 0, 0},
        {TEXOP_ADD, 1, 1, 100, 100, 200},
        {TEXOP_ADD, 1, 1, 200, 100, 255},
        {TEXOP_ADD, 1, -1, 10, 20, 0},
        {TEXOP_ADD, 0.3f, 0.3f, 10, 10, 6},
        {TEXOP_MUL, -1, 0, 5, 7, 0},
        {TEXOP_MUL, 0.5f, 0, 10, 7, 35},
        {TEXOP_MUL, 1, 0, 16, 16, 255},
        {TEXOP_MAX, 1, 2, 10, 20, 40},
        {TEXOP_MAX, -1, -1, 5, 6, 251},
        {TEXOP_MIN, 1, 2, 10, 20, 10},
        {TEXOP_MIN, 1, -1, 10, 3, 253},
        {TEXOP_MIN, 9, 9, 100, 100, 255},
    };
    for (const Case& c : cases) {
        Graph g(2);
        const uint32_t a = g.uniform_source(c.a);
        const uint32_t b = g.uniform_source(c.b);
        // Both a second input and a Layer carry the value b, so one case table serves the
        // two-input and the layer operators.
        const uint32_t l = g.layer(c.b);
        const uint32_t x = g.add(c.type, static_cast<int32_t>(a), static_cast<int32_t>(b), c.p0, c.p1);
        g.node(x)->layer_id = static_cast<int32_t>(l);
        g.evaluate(x);
        EXPECT_EQ(g.node(x)->node_state, TEXNODE_DONE);
        expect_all(g.image(x), c.want, "point operator");
        // After the first failing case the test stops and names its operator and values.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "type " << int(c.type) << " p " << c.p0 << "," << c.p1 << " a " << int(c.a) << " b "
                          << int(c.b);
            return;
        }
    }
}

TEST(TexgenGraph, MissingInputsAndLayersReadAsZero) {
    Graph g(2);
    const uint32_t nine = g.uniform_source(9);  // slot 1: 65537 must not reach it
    const uint32_t removed = g.add(SOURCE);
    // A slot whose node was removed from the pool.
    pool_remove_at(pool_position_of(removed, g.nodes), g.nodes);
    const uint32_t unevaluated = g.add(TEXOP_INVERT);
    // A node still waiting has no finished image and must read as missing.
    g.node(unevaluated)->node_state = TEXNODE_WAITING;
    for (int32_t slot :
         {0, -1, static_cast<int32_t>(removed), static_cast<int32_t>(unevaluated), 4097, 65537, INT32_MIN, INT32_MAX}) {
        const uint32_t x = g.add(TEXOP_INVERT, slot);
        g.evaluate(x);
        expect_all(g.image(x), 255, "invert of a missing input");
    }
    for (int32_t layer : {0, -3, 99, 65537}) {
        // With p0 = p1 = 1 the 9 of the input passes through when the Layer reads as zero.
        const uint32_t x = g.add(TEXOP_LAYER_ADD, static_cast<int32_t>(nine), 0, 1.0f, 1.0f);
        g.node(x)->layer_id = layer;
        g.evaluate(x);
        expect_all(g.image(x), 9, "layer add of a missing layer");
    }
    // The missing first input contributes 0, and the second gives 9 * 2 = 18.
    const uint32_t add = g.add(TEXOP_ADD, 70000, static_cast<int32_t>(nine), 1.0f, 2.0f);
    g.evaluate(add);
    expect_all(g.image(add), 18, "add of a missing first input");
    // A Layer without pixels reads as zero too.
    const uint32_t bare = pool_add(g.layers);
    Layer* bare_layer = pool_item<Layer>(bare, g.layers);
    ASSERT_NE(bare_layer, nullptr);
    std::memset(bare_layer, 0, sizeof(Layer));
    const uint32_t x = g.add(TEXOP_LAYER_ADD, static_cast<int32_t>(nine), 0, 1.0f, 1.0f);
    g.node(x)->layer_id = static_cast<int32_t>(bare);
    g.evaluate(x);
    expect_all(g.image(x), 9, "layer without pixels");
}

TEST(TexgenGraph, UnknownTypeKeepsItsImage) {
    Graph g(3);
    const uint32_t kept = g.source(std::vector<uint8_t>(27, 0x42));
    // A finished node set back to READY and given an input: type 0 computes nothing, so its own
    // image stays.
    g.node(kept)->node_state = TEXNODE_READY;
    g.node(kept)->input1 = g.uniform_source(200);
    g.evaluate(kept);
    expect_all(g.image(kept), 0x42, "unknown type");
    EXPECT_EQ(g.node(kept)->node_state, TEXNODE_DONE);
    // Type 150 has no operator and no earlier image, so its first evaluation gives all zeros.
    const uint32_t fresh = g.add(150, static_cast<int32_t>(kept));
    g.evaluate(fresh);
    expect_all(g.image(fresh), 0, "unknown type, first evaluation");
}

TEST(TexgenGraph, ShiftWrapsRowsAndColumns) {
    struct Case {
        float p0, p1;
        int sr, sc;
    } cases[] = {{-1, 0, 3, 0},       {1, 2, 1, 2},   {4, 0, 0, 0},     {-9, 0, 3, 0},           {0, -5, 0, 3},
                 {2.9f, -0.9f, 2, 0}, {-4, -8, 0, 0}, {1e12f, 0, 0, 0}, {std::nanf(""), 7, 0, 3}};
    // Output pixel (r, c) reads input ((r + sr) mod 4, (c + sc) mod 4): p0 moves rows and p1
    // columns, both truncated towards zero (2.9 gives 2, -0.9 gives 0), negatives wrap (-9 gives
    // 3), and 1e12 and NaN give 0.
    const std::vector<uint8_t> in = ramp(4);
    for (const Case& c : cases) {
        Graph g(4);
        const uint32_t x = g.add(TEXOP_SHIFT, static_cast<int32_t>(g.source(in)), 0, c.p0, c.p1);
        g.evaluate(x);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(g.byte(x, r, col, k), in[3 * (((r + c.sr) % 4) * 4 + (col + c.sc) % 4) + k])
                        << "shift " << c.p0 << "," << c.p1 << " at " << r << "," << col;
    }
}

TEST(TexgenGraph, ShiftOfItsOwnImage) {
    // A node that is its own input reads the image it had before the step.
    Graph g(4);
    const std::vector<uint8_t> in = ramp(4);
    const uint32_t x = g.source(in);
    g.node(x)->type = TEXOP_SHIFT;
    g.node(x)->input1 = static_cast<int32_t>(x);
    g.node(x)->params[0] = 1.0f;
    g.evaluate(x);
    // One row up: output (0, 0) is input (1, 0), byte 12, and output (3, 2) wraps to input (0, 2),
    // byte 6.
    EXPECT_EQ(g.byte(x, 0, 0), in[3 * 4]);
    EXPECT_EQ(g.byte(x, 3, 2), in[3 * 2]);
}

namespace {

// The resampling of one pixel from the displaced position, written out.
uint8_t distort_expected(const std::vector<uint8_t>& in, int n, float X, float Y, int k) {
    // The integer parts pick the top-left of the four neighbouring pixels, and the fractions
    // locate the point within them.
    const int cx = static_cast<int>(std::floor(X)), cy = static_cast<int>(std::floor(Y));
    const float fx = X - static_cast<float>(cx), fy = Y - static_cast<float>(cy);
    // Only the +1 neighbours wrap; cx and cy are already within the image.
    const int cx1 = (cx + 1) % n, cy1 = (cy + 1) % n;
    // Each neighbour is weighted by its own distance from the point, so the nearer pixel weighs
    // less: at an integer point the top-left weight is 0.
    const float dtl = std::sqrt(fy * fy + fx * fx);
    const float dtr = std::sqrt((1.0f - fx) * (1.0f - fx) + fy * fy);
    const float dbl = std::sqrt(fx * fx + (1.0f - fy) * (1.0f - fy));
    const float dbr = std::sqrt((1.0f - fx) * (1.0f - fx) + (1.0f - fy) * (1.0f - fy));
    // The sums are grouped in this order so the float rounding matches the generator's, which the
    // exact comparisons depend on.
    const float inv = 1.0f / (((dtl + dtr) + dbl) + dbr);
    auto at = [&](int r, int c) { return static_cast<float>(in[3 * (r * n + c) + k]); };
    const float v = ((at(cy, cx) * (dtl * inv) + at(cy, cx1) * (dtr * inv)) + at(cy1, cx) * (dbl * inv)) +
                    at(cy1, cx1) * (dbr * inv);
    // The weighted sum is truncated, not rounded.
    return static_cast<uint8_t>(static_cast<int>(v));
}

float wrapped(float v, int n) {
    // One n is added to a negative value, then the integer part is taken modulo n and the fraction
    // kept: with n = 8, -1.5 becomes 6.5 and 9.25 becomes 1.25.
    if (v < 0) v = v + static_cast<float>(n);
    const int i = static_cast<int>(std::floor(v));
    return static_cast<float>(i % n - i) + v;
}

}  // namespace

TEST(TexgenGraph, DistortWithoutAmplitudeWeighsTheFartherNeighbours) {
    cosine_build_table();
    const int n = 4;
    const std::vector<uint8_t> in = ramp(n);
    Graph g(n);
    const uint32_t x = g.add(TEXOP_DISTORT, static_cast<int32_t>(g.source(in)));
    g.evaluate(x);
    // At an integer point the neighbour distances are 0, 1, 1 and sqrt 2, summing to 2 + sqrt 2.
    const float s = 2.0f + std::sqrt(2.0f);
    EXPECT_NEAR(1.0f / s, 0.2929f, 1e-4f);
    EXPECT_NEAR(std::sqrt(2.0f) / s, 0.4142f, 1e-4f);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            for (int k = 0; k < 3; ++k) {
                const float v =
                    static_cast<float>(in[3 * (r * n + (c + 1) % n) + k]) * (1.0f / s) +
                    static_cast<float>(in[3 * (((r + 1) % n) * n + c) + k]) * (1.0f / s) +
                    static_cast<float>(in[3 * (((r + 1) % n) * n + (c + 1) % n) + k]) * (std::sqrt(2.0f) / s);
                // Each output is 0.2929 of its right and lower neighbours plus 0.4142 of the
                // diagonal one, truncated, hence the tolerance of 1.
                EXPECT_NEAR(g.byte(x, r, c, k), v, 1.0f) << r << "," << c;
                EXPECT_EQ(g.byte(x, r, c, k), distort_expected(in, n, static_cast<float>(c), static_cast<float>(r), k));
            }
}

TEST(TexgenGraph, DistortAmplitudesWrapInFull) {
    cosine_build_table();
    const int n = 4;
    const std::vector<uint8_t> in = ramp(n);
    auto distort = [&](float p0, float p1, float p2, float p3) {
        Graph g(n);
        const uint32_t x = g.add(TEXOP_DISTORT, static_cast<int32_t>(g.source(in)), 0, p0, p1);
        g.node(x)->params[2] = p2;
        g.node(x)->params[3] = p3;
        g.evaluate(x);
        return g.image(x);
    };
    // With no periods the cosine is 1: a shift by n * p0 columns and n * p1 rows.
    const std::vector<uint8_t> half = distort(0.5f, 0.25f, 0, 0);
    // p0 = 0.5 moves 4 * 0.5 = 2 columns and p1 = 0.25 moves 1 row.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            EXPECT_EQ(half[3 * (r * n + c)],
                      distort_expected(in, n, static_cast<float>((c + 2) % n), static_cast<float>((r + 1) % n), 0));
    EXPECT_EQ(distort(-2.5f, 0.25f, 0, 0), half);  // 10 columns to the left: more than one n below 0
    // -3.75 * 4 = -15 rows, which wraps to 1 like 0.25.
    EXPECT_EQ(distort(0.5f, -3.75f, 0, 0), half);
    // 4.5 * 4 = 18 columns and 1.25 * 4 = 5 rows reduce to 2 and 1.
    EXPECT_EQ(distort(4.5f, 1.25f, 0, 0), half);
    // Out-of-range values give some image, within the bounds.
    for (float big : {1e30f, -1e30f, 1e12f, std::nanf(""), INFINITY})
        EXPECT_EQ(distort(big, big, big, big).size(), in.size());
}

TEST(TexgenGraph, DistortPixelFromTheFormula) {
    cosine_build_table();
    const int n = 8;
    const std::vector<uint8_t> in = ramp(n);
    Graph g(n);
    const float p0 = 0.1f, p1 = -0.3f, p2 = 3.0f, p3 = -2.0f;
    const uint32_t x = g.add(TEXOP_DISTORT, static_cast<int32_t>(g.source(in)), 0, p0, p1);
    g.node(x)->params[2] = p2;
    g.node(x)->params[3] = p3;
    g.evaluate(x);
    // The amplitudes are n p0 = 0.8 columns and n p1 = -2.4 rows.
    const float ax = 8.0f * p0, ay = 8.0f * p1;
    // Table steps per row and per column: 1024 and 1536 with n = 8.
    const float Fr = 2.0f * 4096.0f * (1.0f / 8.0f), Fc = 3.0f * 4096.0f * (1.0f / 8.0f);
    for (int r : {0, 1, 5}) {
        // The column displacement depends on the row: r = 1 reads entry 4096 + 1024 = 5120.
        const float dx = cosine_table[4096 + static_cast<int>(Fr * static_cast<float>(r)) % 4096] * ax;
        for (int c : {0, 3, 7}) {
            const float X = wrapped(static_cast<float>(c) + dx, n);
            // The row displacement depends on the column: c = 3 reads entry 4096 + 4608 mod 4096 =
            // 4608.
            const float Y = wrapped(
                static_cast<float>(r) + cosine_table[4096 + static_cast<int>(Fc * static_cast<float>(c)) % 4096] * ay,
                n);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(g.byte(x, r, c, k), distort_expected(in, n, X, Y, k)) << r << "," << c;
        }
    }
}

TEST(TexgenGraph, BlurOfUniformImagesAndOfOnePixel) {
    // A uniform image is summed over the 3 x 3 window with weight 0.111111111 each and truncated:
    // 200 gives 199.99 and so 199, while 1 gives 0.
    for (auto [v, want] : {std::pair<uint8_t, uint8_t>{200, 199}, {255, 254}, {0, 0}, {1, 0}, {9, 8}}) {
        Graph g(3);
        const uint32_t x = g.add(TEXOP_BLUR, static_cast<int32_t>(g.uniform_source(v)));
        g.evaluate(x);
        expect_all(g.image(x), want, "uniform blur");
    }
    Graph g(4);
    std::vector<uint8_t> dot(48, 0);
    dot[0] = 90;  // red of pixel (0, 0)
    const uint32_t x = g.add(TEXOP_BLUR, static_cast<int32_t>(g.source(dot)));
    g.evaluate(x);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The window wraps, so the dot at (0, 0) reaches outputs in rows and columns 0, 1 and
            // 3 of the 4 x 4 image.
            const bool near = (r == 0 || r == 1 || r == 3) && (c == 0 || c == 1 || c == 3);
            EXPECT_EQ(g.byte(x, r, c, 0), near ? 9 : 0) << r << "," << c;  // 90 * 0.111111111 = 9.99...
            EXPECT_EQ(g.byte(x, r, c, 1), 0);
        }
}

TEST(TexgenGraph, EmbossDirections) {
    // A uniform image comes out unchanged for every direction, NaN included.
    for (float p0 : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, -7.0f, 9.0f, std::nanf("")}) {
        Graph g(3);
        const uint32_t x = g.add(TEXOP_EMBOSS, static_cast<int32_t>(g.uniform_source(77)), 0, p0);
        g.evaluate(x);
        expect_all(g.image(x), 77, "uniform emboss");
    }
    auto emboss = [](float p0, uint8_t v) {
        Graph g(4);
        std::vector<uint8_t> dot(48, 0);
        dot[3 * (1 * 4 + 1)] = v;
        const uint32_t x = g.add(TEXOP_EMBOSS, static_cast<int32_t>(g.source(dot)), 0, p0);
        g.evaluate(x);
        std::vector<int> red(16);
        for (int i = 0; i < 16; ++i) red[i] = g.image(x)[3 * i];
        return red;
    };
    // Each output pixel weighs the dot at (1, 1) by where the dot lies from it.
    const std::vector<int> d1 = {20, 10, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Direction 1 doubles the dot in the pixel up-left of it; direction 2 (2.9 truncated) in the
    // pixel up-right; direction 3 down-right; direction 4 down-left; 0 and -7 act as 1 and 9 acts
    // as 4.
    const std::vector<int> d2 = {0, 10, 20, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<int> d3 = {0, 0, 0, 0, 0, 10, 10, 0, 0, 10, 20, 0, 0, 0, 0, 0};
    const std::vector<int> d4 = {0, 0, 0, 0, 10, 10, 0, 0, 20, 10, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(emboss(1, 10), d1);
    EXPECT_EQ(emboss(0, 10), d1);
    EXPECT_EQ(emboss(-7, 10), d1);
    EXPECT_EQ(emboss(2.9f, 10), d2);
    EXPECT_EQ(emboss(3, 10), d3);
    EXPECT_EQ(emboss(4, 10), d4);
    EXPECT_EQ(emboss(9, 10), d4);
    // A dot of 200 counted twice is 400, held at 255.
    EXPECT_EQ(emboss(1, 200)[0], 255);  // clamped
}

TEST(TexgenGraph, RecomputedFromTheInputsCurrentImages) {
    Graph g(2);
    const uint32_t s = g.uniform_source(10);
    const uint32_t x = g.add(TEXOP_SCALE, static_cast<int32_t>(s), 0, 1.0f);
    g.evaluate(x);
    expect_all(g.image(x), 10, "first");
    // The source's pixels are changed in place, and the next evaluation must read them.
    std::memset(g.node(s)->pixels, 20, g.size());
    g.evaluate(x);
    expect_all(g.image(x), 20, "second");
}

TEST(TexgenGraph, EveryOfferOfANodeWhoseInputChangedRecomputesIt) {
    // x inverts its own image; p lists it two or three times.
    for (int times : {1, 2, 3}) {
        Graph g(2);
        const uint32_t x = g.uniform_source(0);
        g.node(x)->type = TEXOP_INVERT;
        g.node(x)->input1 = static_cast<int32_t>(x);
        const uint32_t p = g.add(TEXOP_INVERT);
        for (int i = 0; i < times; ++i) g.link(p, {x});
        g.evaluate(p);
        // Each listing recomputes x from its current image: once gives 255, twice 0, three times
        // 255.
        expect_all(g.image(x), times % 2 ? 255 : 0, "self inverting node");
    }
}

TEST(TexgenGraph, NodeWaitingForTwoInputsRunsRightAfterTheSecond) {
    Graph g(2);
    const uint32_t a = g.add(TEXOP_INVERT);                       // 255
    const uint32_t b = g.add(TEXOP_LAYER_ADD, 0, 0, 0.0f, 1.0f);  // the Layer: 20
    g.node(b)->layer_id = static_cast<int32_t>(g.layer(20));
    const uint32_t reader = g.add(TEXOP_INVERT);  // a root that reads e, before e in pool order
    const uint32_t e = g.add(TEXOP_ADD, static_cast<int32_t>(a), static_cast<int32_t>(b), 0.5f, 1.0f);
    g.node(reader)->input1 = static_cast<int32_t>(e);
    g.link(a, {e});
    g.link(b, {e});
    g.evaluate_all();
    // a is 255 and b is 20, so e = 127.5 + 20, truncated to 147; the reader's invert then gives
    // 255 - 147 = 108.
    expect_all(g.image(e), 147, "e = a / 2 + b");
    expect_all(g.image(reader), 108, "the reader saw e done");
    for (uint32_t s : {a, b, reader, e}) EXPECT_EQ(g.node(s)->node_state, TEXNODE_DONE);
}

TEST(TexgenGraph, NodeSkippedByOneWalkRunsAtTheNext) {
    // y lists z before w, and z waits for w: the first walk from y leaves z
    // waiting, the second (from the next root that lists y) runs it.
    Graph g(2);
    const uint32_t p1 = g.add(TEXOP_INVERT), p2 = g.add(TEXOP_INVERT);
    const uint32_t y = g.add(TEXOP_INVERT);
    const uint32_t w = g.add(TEXOP_INVERT);
    const uint32_t z = g.add(TEXOP_ADD, 0, static_cast<int32_t>(w), 0.0f, 1.0f);
    g.link(p1, {y});
    g.link(p2, {y});
    g.link(y, {z, w});
    g.evaluate_all();
    EXPECT_EQ(g.node(z)->node_state, TEXNODE_DONE);
    // z = 0 * 0 + 255 * 1: it ran only after w finished.
    expect_all(g.image(z), 255, "z = w");
}

TEST(TexgenGraph, RootReadingALaterRootSeesZeros) {
    Graph g(2);
    const uint32_t e = g.add(TEXOP_INVERT);
    const uint32_t f = g.add(TEXOP_INVERT);
    g.node(e)->input1 = static_cast<int32_t>(f);
    g.evaluate_all();
    expect_all(g.image(f), 255, "f");
    // e was evaluated first from a black input and is not recomputed once f is done.
    expect_all(g.image(e), 255, "e from zeros, not again");
}

TEST(TexgenGraph, NodeWhoseInputNeverFinishesThroughItsLinksWaits) {
    Graph g(2);
    const uint32_t a = g.add(TEXOP_INVERT);
    const uint32_t w = g.add(TEXOP_ADD);
    const uint32_t q = g.add(TEXOP_INVERT);  // a later root that does not list w
    g.node(w)->input1 = static_cast<int32_t>(a);
    g.node(w)->input2 = static_cast<int32_t>(q);
    g.link(a, {w});
    g.evaluate_all();
    // q never lists w, so w is never offered again after waiting for q; it keeps no image.
    EXPECT_EQ(g.node(w)->node_state, TEXNODE_WAITING);
    EXPECT_EQ(g.node(w)->pixels, nullptr);
    EXPECT_EQ(g.node(q)->node_state, TEXNODE_DONE);
}

TEST(TexgenGraph, SecondEvaluationDoesNothing) {
    Graph g(2);
    const uint32_t a = g.add(TEXOP_INVERT);
    const uint32_t b = g.add(TEXOP_SCALE, static_cast<int32_t>(a), 0, 0.5f);
    g.link(a, {b});
    g.evaluate_all();
    // 255 * 0.5 = 127.5 truncated to 127.
    expect_all(g.image(b), 127, "b");
    std::memset(g.node(b)->pixels, 1, g.size());
    g.evaluate_all();
    // Done nodes are not recomputed, so the marked bytes stay.
    expect_all(g.image(b), 1, "not evaluated again");
}

TEST(TexgenGraph, MarkingSetsDescendantsOnly) {
    Graph g(2);
    const uint32_t a = g.add(TEXOP_INVERT), b = g.add(TEXOP_INVERT), c = g.add(TEXOP_INVERT), d = g.add(TEXOP_INVERT);
    g.link(a, {b});
    // Slot 0, the invalid 999 and b's own slot are skipped while walking outputs, and the walk
    // still ends.
    g.link(b, {c, 0, 999, b});
    texgen_mark_descendants(g.nodes, g.node(a));
    // The starting node keeps its state; only its descendants are set to wait, and the unlinked d
    // stays READY.
    EXPECT_EQ(g.node(a)->node_state, TEXNODE_READY);
    EXPECT_EQ(g.node(b)->node_state, TEXNODE_WAITING);
    EXPECT_EQ(g.node(c)->node_state, TEXNODE_WAITING);
    EXPECT_EQ(g.node(d)->node_state, TEXNODE_READY);
    texgen_mark_descendants(g.nodes, nullptr);
}

TEST(TexgenGraph, CyclesOfOutputsEnd) {
    {
        // r -> x -> y -> x: x and y run once each.
        Graph g(2);
        const uint32_t r = g.add(TEXOP_INVERT);
        const uint32_t x = g.add(TEXOP_SCALE, static_cast<int32_t>(r), 0, 0.5f);
        const uint32_t y = g.add(TEXOP_INVERT, static_cast<int32_t>(x));
        g.link(r, {x});
        g.link(x, {y});
        g.link(y, {x});
        g.evaluate_all();
        // r is 255, x is 127, and y inverts x to 128; the loop back to x does not run x again.
        expect_all(g.image(x), 127, "x");
        expect_all(g.image(y), 128, "y");
    }
    {
        // A ring without a root, and a node that lists itself: never evaluated.
        Graph g(2);
        const uint32_t x = g.add(TEXOP_INVERT), y = g.add(TEXOP_INVERT), z = g.add(TEXOP_INVERT);
        g.link(x, {y});
        g.link(y, {x});
        g.link(z, {z});
        g.evaluate_all();
        for (uint32_t s : {x, y, z}) {
            // Every node is listed by another, so none starts a walk and all stay waiting without
            // pixels.
            EXPECT_EQ(g.node(s)->node_state, TEXNODE_WAITING);
            EXPECT_EQ(g.node(s)->pixels, nullptr);
        }
    }
    {
        // A done node that lists itself, evaluated directly.
        Graph g(2);
        const uint32_t s = g.add(TEXOP_INVERT);
        g.link(s, {s, s});
        g.evaluate(s);
        // The node is evaluated once even though it lists itself twice.
        expect_all(g.image(s), 255, "self-listing node");
    }
}

TEST(TexgenGraph, DanglingOutputsAreSkipped) {
    Graph g(2);
    const uint32_t a = g.add(TEXOP_INVERT);
    const uint32_t gone = g.add(TEXOP_INVERT);
    const uint32_t b = g.add(TEXOP_SCALE, static_cast<int32_t>(a), 0, 0.2f);
    pool_remove_at(pool_position_of(gone, g.nodes), g.nodes);
    // 0, 5000, 0xffffffff, the removed slot and 65536 + b (which would name b if cut to 16 bits)
    // are skipped, and b still runs: 255 * 0.2 = 51.
    g.link(a, {0, 5000, 0xffffffffu, gone, 65536 + b, b});
    g.evaluate_all();
    expect_all(g.image(b), 51, "b");
}

TEST(TexgenGraph, LinksThatMultiplyThePathsEndInBoundedTime) {
    // 60 ranks of two nodes, each listing both nodes of the next rank: 2^60
    // paths. Each node inverts the first node of the rank before.
    Graph g(2);
    const int ranks = 60;
    std::vector<uint32_t> slot(2 * ranks);
    for (int k = 0; k < ranks; ++k)
        for (int j = 0; j < 2; ++j)
            slot[2 * k + j] = g.add(TEXOP_INVERT, k == 0 ? 0 : static_cast<int32_t>(slot[2 * (k - 1)]));
    for (int k = 0; k + 1 < ranks; ++k)
        for (int j = 0; j < 2; ++j) g.link(slot[2 * k + j], {slot[2 * k + 2], slot[2 * k + 3]});
    const auto start = std::chrono::steady_clock::now();
    g.evaluate_all();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, vt_test_guard_ms(60000) / 1000.0);  // 2^60 paths would never end
    for (int k = 0; k < ranks; ++k)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(g.node(slot[2 * k + j])->node_state, TEXNODE_DONE) << k;
            // Rank 0 inverts black to 255, and each later rank inverts the one before, alternating
            // 0 and 255.
            expect_all(g.image(slot[2 * k + j]), k % 2 ? 0 : 255, "rank");
        }
}

TEST(TexgenGraph, BadSidesDoNothing) {
    Graph g(2);
    const uint32_t a = g.add(TEXOP_INVERT);
    // A side of 0 or below, a null node pool and a null node leave everything as it was.
    texgen_evaluate_graph(g.nodes, g.layers, 0);
    texgen_evaluate_graph(g.nodes, g.layers, -256);
    texgen_evaluate_graph(nullptr, g.layers, 256);
    texgen_evaluate_node(g.nodes, g.layers, -1, g.node(a));
    texgen_evaluate_node(g.nodes, g.layers, 2, nullptr);
    EXPECT_EQ(g.node(a)->pixels, nullptr);
    EXPECT_EQ(g.node(a)->node_state, TEXNODE_READY);
    // Nodes without a Layer pool still evaluate.
    texgen_evaluate_graph(g.nodes, nullptr, 2);
    expect_all(g.image(a), 255, "no layer pool");
}

// --- output nodes ---------------------------------------------------------

namespace {

struct GlGraph : ::testing::Test {
    VtGl gl{};
    void SetUp() override {
        // A 32 x 32 context is enough; the textures are only filled and read back.
        ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
        gfx_init();
    }
    void TearDown() override {
        gfx_shutdown();
        vt_test_gl_close(&gl);
    }
    // The storage and filters that the loader gives an output node.
    static void make_texture(ProceduralTexture* t, uint8_t format, uint8_t filter) {
        t->texture_format = format;
        t->texture_filter = filter;
        glGenTextures(1, &t->texture);
        glBindTexture(GL_TEXTURE_2D, t->texture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gfx_texture_format(format)), 256, 256, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter == 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    }
    static std::vector<uint8_t> level(uint32_t texture, int lv) {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, lv, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, lv, GL_TEXTURE_HEIGHT, &h);
        // A level never defined reports width 0 and is returned empty.
        if (w == 0 || h == 0) return {};
        std::vector<uint8_t> v(static_cast<size_t>(w) * h * 3);
        // Rows of 3-byte pixels are packed tightly for the read, then the alignment goes back to
        // GL's default of 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, lv, GL_RGB, GL_UNSIGNED_BYTE, v.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return v;
    }
    // A Layer of the player's side, made by the generator.
    static uint32_t generated_layer(Graph& g, int32_t type, std::initializer_list<float> params) {
        // The Layer is generated at 256 x 256, the side of the output textures.
        const uint32_t slot = pool_add(g.layers);
        Layer* l = pool_item<Layer>(slot, g.layers);
        if (!l) return 0;
        std::memset(l, 0, sizeof *l);
        l->type = type;
        int i = 0;
        for (float p : params) l->params[i++] = p;
        l->pixels = static_cast<uint8_t*>(std::calloc(256 * 256 * 3, 1));
        texgen_generate_layer(l, 256);
        return slot;
    }
};

}  // namespace

TEST_F(GlGraph, OutputUploadsItsInput) {
    Graph g(256);
    const uint32_t add = g.add(TEXOP_LAYER_ADD, 0, 0, 1.0f, 1.0f);
    g.node(add)->layer_id = static_cast<int32_t>(generated_layer(g, LAYER_SOLID, {0.5f, 0.5f, 0.5f}));
    const uint32_t out = g.add(TEXOP_OUTPUT, static_cast<int32_t>(add));
    make_texture(g.node(out), 0, 1);
    g.link(add, {out});
    g.evaluate_all();
    EXPECT_EQ(g.node(out)->node_state, TEXNODE_DONE);
    // The solid Layer with 0.5 gives 127 in every byte of the node and of the texture.
    expect_all(g.image(out), 127, "output node pixels");
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), g.node(out)->texture);  // stays bound
    expect_all(level(g.node(out)->texture, 0), 127, "texture level 0");
    // Filter 1 uploads only level 0.
    EXPECT_TRUE(level(g.node(out)->texture, 1).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLuint t = g.node(out)->texture;
    glDeleteTextures(1, &t);
}

TEST_F(GlGraph, MipmappedOutputOfFilterTwo) {
    Graph g(256);
    const uint32_t noise = g.add(TEXOP_LAYER_ADD, 0, 0, 0.0f, 1.0f);
    g.node(noise)->layer_id = static_cast<int32_t>(generated_layer(g, LAYER_NOISE, {1.0f, 0.5f, 0.25f, 3.0f}));
    const uint32_t mip = g.add(TEXOP_OUTPUT, static_cast<int32_t>(noise));
    const uint32_t flat = g.add(TEXOP_OUTPUT, static_cast<int32_t>(noise));
    make_texture(g.node(mip), 0, 2);
    make_texture(g.node(flat), 0, 3);
    g.link(noise, {mip, flat});
    g.evaluate_all();
    const std::vector<uint8_t> l0 = level(g.node(mip)->texture, 0);
    ASSERT_EQ(l0, g.image(noise));
    const std::vector<uint8_t> l1 = level(g.node(mip)->texture, 1);
    ASSERT_EQ(l1.size(), 128u * 128u * 3u);
    for (int r : {0, 17, 127})
        for (int c : {0, 64, 127})
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int y, int x) { return static_cast<unsigned>(l0[3 * (y * 256 + x) + k]); };
                const unsigned sum =
                    at(2 * r, 2 * c) + at(2 * r, 2 * c + 1) + at(2 * r + 1, 2 * c) + at(2 * r + 1, 2 * c + 1);
                // Level 1 is the truncated mean of each 2 x 2 block of level 0.
                EXPECT_EQ(l1[3 * (r * 128 + c) + k], sum >> 2) << r << "," << c;
            }
    // Levels 2 to 8 halve down to 1 x 1: level lv holds 3 << 2 (8 - lv) bytes, so level 8 holds 3.
    for (int lv = 2; lv <= 8; ++lv) EXPECT_EQ(level(g.node(mip)->texture, lv).size(), 3u << (2 * (8 - lv))) << lv;
    EXPECT_EQ(level(g.node(flat)->texture, 0), l0);
    EXPECT_TRUE(level(g.node(flat)->texture, 1).empty());  // filter 3: level 0 only
    // The upload leaves the unpack alignment at 4.
    GLint align = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    EXPECT_EQ(align, 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (uint32_t s : {mip, flat}) {
        GLuint t = g.node(s)->texture;
        glDeleteTextures(1, &t);
    }
}

TEST_F(GlGraph, OutputFormatsAndSides) {
    {
        Graph g(256);
        const uint32_t out = g.add(TEXOP_OUTPUT);  // no input: black
        make_texture(g.node(out), 1, 0);
        g.evaluate_all();
        GLint internal = 0;
        glBindTexture(GL_TEXTURE_2D, g.node(out)->texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        // Format 1 gives the texture an RGBA internal format.
        EXPECT_EQ(internal, GL_RGBA);
        expect_all(level(g.node(out)->texture, 0), 0, "black output");
        GLuint t = g.node(out)->texture;
        glDeleteTextures(1, &t);
    }
    {
        // Another side: the node is computed, the 256 x 256 texture is left alone.
        Graph g(4);
        const uint32_t src = g.add(TEXOP_INVERT);
        const uint32_t out = g.add(TEXOP_OUTPUT, static_cast<int32_t>(src));
        make_texture(g.node(out), 0, 2);
        std::vector<uint8_t> grey(256 * 256 * 3, 33);
        // The grey fill shows whether an output of another side writes the texture.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
        g.link(src, {out});
        g.evaluate_all();
        expect_all(g.image(out), 255, "small output node");
        expect_all(level(g.node(out)->texture, 0), 33, "texture untouched");
        GLuint t = g.node(out)->texture;
        glDeleteTextures(1, &t);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
