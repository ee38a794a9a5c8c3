// Layer generators, the random numbers, the float conversions and the blend
// tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "content/effect2d.h"
#include "content/texgen.h"
#include "vt_conversion_table.h"

namespace {

// Tests for the layer generator: each test fills a zeroed Layer, points its pixels at a
// caller-owned side × side × 3 RGB buffer and checks the result. Expected values come from the
// generator's formulas recomputed here, from an independent copy of its random-number step, or
// from 64-bit FNV-1a hashes of whole images. The conversion tests pin down how floats become
// bytes, seeds and integers, and the layer cases below rely on those results (a solid channel of
// 510 gives 254). The blend tiles are one global table that the Tiles guard builds and frees
// around a test; one cells test checks that generating builds it when it is absent.
constexpr int N = 256;

// Pixels are stored row-major at three bytes each; at() assumes the default side N, so images of
// other sides are indexed by hand.
struct Image {
    std::vector<uint8_t> px;
    const uint8_t* at(int r, int c) const { return &px[3 * (static_cast<size_t>(r) * N + c)]; }
};

// The memset zeroes type, every parameter past the given ones and the pixel pointer; the buffer is
// prefilled with fill so a pixel the generator skips still holds it and can be detected.
Image generate(int32_t type, std::initializer_list<float> params, int side = N, uint8_t fill = 0) {
    Layer layer;
    std::memset(&layer, 0, sizeof layer);
    layer.type = type;
    int i = 0;
    for (float p : params) layer.params[i++] = p;
    Image img;
    img.px.assign(static_cast<size_t>(side) * side * 3, fill);
    // The layer only borrows the buffer, and only during this call; img keeps owning it when
    // returned.
    layer.pixels = img.px.data();
    texgen_generate_layer(&layer, side);
    return img;
}

// ASSERT stops at the first wrong byte, so a bad image gives one failure instead of one per byte.
void expect_uniform(const Image& img, uint8_t r, uint8_t g, uint8_t b, const char* what) {
    for (size_t i = 0; i < img.px.size(); i += 3) {
        ASSERT_EQ(img.px[i], r) << what << " at byte " << i;
        ASSERT_EQ(img.px[i + 1], g) << what << " at byte " << i;
        ASSERT_EQ(img.px[i + 2], b) << what << " at byte " << i;
    }
}

// 64-bit FNV-1a over every byte in buffer order, so the golden hashes depend on both the values
// and the R, G, B row-major layout.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// The generator written out independently: one step and its fraction.
uint32_t lcg_step(uint32_t s) {
    // The product is formed in 64 bits so it cannot overflow, and the mask keeps it modulo 2^32;
    // from 0 one step gives 12345.
    return static_cast<uint32_t>((static_cast<uint64_t>(s) * 1103515245u + 12345u) & 0xffffffffu);
}

// The constructor builds the global texgen_blend_tiles table and the destructor frees it, so no
// table outlives a test that uses the guard.
struct Tiles {
    Tiles() { texgen_create_blend_tiles(); }
    ~Tiles() { texgen_free_blend_tiles(); }
    // Each level has four kinds and levels start at 1, so level 7 kind 3 is entry 27; a level-L
    // tile is 2^L pixels square (4 bytes at level 1, 128 × 128 at level 7).
    const uint8_t* tile(int level, int kind) const { return texgen_blend_tiles->tile[(level - 1) * 4 + kind]; }
};

}  // namespace

// The value is truncated toward zero and reduced modulo 256: 300 → 44, -1.5 → -1 → 255, -228.6 →
// -228 → 28. 2147483520 is the largest float below 2^31 and keeps its low byte 128; values outside
// the 32-bit range, infinity and NaN give 0.
TEST(TexgenConvert, ChannelKeepsLowEightBitsOfTheTruncation) {
    struct Case {
        float v;
        uint8_t want;
    } cases[] = {
        {0.0f, 0},    {254.9f, 254}, {255.0f, 255}, {300.0f, 44},         {510.0f, 254},      {-0.7f, 0},
        {-1.5f, 255}, {-228.6f, 28}, {-255.0f, 1},  {2147483520.0f, 128}, {2147483648.0f, 0}, {-2147483648.0f, 0},
        {1e30f, 0},   {-1e30f, 0},   {INFINITY, 0}, {std::nanf(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(texgen_channel(c.v), c.want) << c.v;
}

TEST(TexgenConvert, RowConversionMatchesTheSingleOne) {
    const float values[] = {0.0f,  254.9f,  255.0f,   300.0f,        510.0f,        -0.7f,
                            -1.5f, -228.6f, -255.0f,  2147483520.0f, 2147483648.0f, -2147483648.0f,
                            1e30f, -1e30f,  INFINITY, -INFINITY,     std::nanf(""), 77.25f};
    const size_t count = sizeof values / sizeof values[0];
    // The 0xA5 prefill makes an element the row conversion skips show up, as none of these inputs
    // converts to 165.
    std::vector<uint8_t> out(count, 0xA5);
    texgen_channels(values, out.data(), count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(out[i], texgen_channel(values[i])) << values[i];
}

// The value is truncated to 64 bits and its low 32 kept: -1 → 0xffffffff, and 1e10 minus 2 × 2^32
// is 1410065408. 9.3e18 lies beyond the 64-bit range, so it gives 0 like NaN and -infinity.
TEST(TexgenConvert, SeedKeepsLowThirtyTwoBitsOfTheSixtyFourBitTruncation) {
    struct Case {
        float v;
        uint32_t want;
    } cases[] = {
        {0.0f, 0u},           {5.9f, 5u},           {-0.5f, 0u},         {-1.0f, 0xffffffffu},
        {-2.9f, 0xfffffffeu}, {1e10f, 1410065408u}, {4294967296.0f, 0u}, {9.3e18f, 0u},
        {-9.3e18f, 0u},       {std::nanf(""), 0u},  {-INFINITY, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(texgen_seed(c.v), c.want) << c.v;
}

// The table the Raspberry Pi programs' tests check too: here every row holds.
TEST(TexgenConvert, ChannelSeedAndEffectTable) {
    // Each row pins three conversions of one input at once, including the one the 2D effect code
    // uses.
    for (const VtConversionRow& r : vt_conversion_rows) {
        EXPECT_EQ(texgen_channel(r.in), r.channel) << r.in;
        EXPECT_EQ(texgen_seed(r.in), r.seed) << r.in;
        EXPECT_EQ(effect2d_channel(r.in), r.effect) << r.in;
    }
}

// Results outside the int32 range and NaN become INT32_MIN, whichever side they overflow on.
TEST(TexgenConvert, SignedTruncationGivesTheLowestIntegerOutOfRange) {
    EXPECT_EQ(texgen_trunc(-2.7f), -2);
    EXPECT_EQ(texgen_trunc(2.7f), 2);
    EXPECT_EQ(texgen_trunc(-2147483648.0f), INT32_MIN);
    EXPECT_EQ(texgen_trunc(2147483648.0f), INT32_MIN);
    EXPECT_EQ(texgen_trunc(std::nanf("")), INT32_MIN);
    EXPECT_EQ(texgen_trunc_double(254.99999), 254);
    EXPECT_EQ(texgen_trunc_double(-2147483648.9), INT32_MIN);
    // The double version truncates in double: 2147483647.5 → 2147483647 fits, so INT32_MAX comes
    // back rather than INT32_MIN.
    EXPECT_EQ(texgen_trunc_double(2147483647.5), INT32_MAX);
    EXPECT_EQ(texgen_trunc_double(std::nan("")), INT32_MIN);
}

TEST(TexgenLcg, SequenceFromTheFormula) {
    uint32_t state = 0;
    uint32_t mine = 0;
    for (int i = 0; i < 1000; ++i) {
        const float v = texgen_lcg_next(&state);
        mine = lcg_step(mine);
        ASSERT_EQ(state, mine) << "step " << i;
        // The result is bits 16 to 30 of the new state over 32768, so it lies in [0, 32767/32768]
        // and can never reach 1.
        ASSERT_EQ(v, static_cast<float>((mine >> 16) & 0x7fff) / 32768.0f) << "step " << i;
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 32767.0f / 32768.0f);
    }
    // Seed 0: 12345, then 3554416254, 2802067423 (top halves 0, 21468, 9988).
    state = 0;
    EXPECT_EQ(texgen_lcg_next(&state), 0.0f);
    EXPECT_EQ(state, 12345u);
    EXPECT_EQ(texgen_lcg_next(&state), 21468.0f / 32768.0f);
    EXPECT_EQ(state, 3554416254u);
    EXPECT_EQ(texgen_lcg_next(&state), 9988.0f / 32768.0f);
    EXPECT_EQ(state, 2802067423u);
}

// Each channel is texgen_channel(param × 255): 0.5 → 127.5 → 127 and 0.25 → 63.75 → 63.
TEST(TexgenLayer, SolidColourAndWrappingChannels) {
    expect_uniform(generate(LAYER_SOLID, {1.0f, 0.5f, 0.0f}), 255, 127, 0, "solid");
    // 510 keeps its low bits (254), -255 too (1); nothing is clamped.
    expect_uniform(generate(LAYER_SOLID, {2.0f, -1.0f, 0.25f}), 254, 1, 63, "wrapping");
    // NaN and ±1e20 × 255 lie outside the int32 range, so all three channels come out 0.
    expect_uniform(generate(LAYER_SOLID, {std::nanf(""), 1e20f, -1e20f}), 0, 0, 0, "out of range");
}

TEST(TexgenLayer, SolidAtOtherSides) {
    Image one = generate(LAYER_SOLID, {1.0f, 1.0f, 1.0f}, 1);
    EXPECT_EQ(one.px, std::vector<uint8_t>(3, 255));
    Image five = generate(LAYER_SOLID, {0.0f, 1.0f, 0.0f}, 5, 9);
    // The 9 prefill shows that every byte of the 5 × 5 image is written: green 255, red and blue
    // 0.
    for (size_t i = 0; i < five.px.size(); ++i) ASSERT_EQ(five.px[i], i % 3 == 1 ? 255 : 0);
    // A side of 0 or below writes nothing.
    Image none = generate(LAYER_SOLID, {1.0f, 1.0f, 1.0f}, 4, 7);
    Layer layer;
    std::memset(&layer, 0, sizeof layer);
    layer.params[0] = 1.0f;
    layer.pixels = none.px.data();
    // A side of 0 or less must leave the 255s already in the buffer.
    texgen_generate_layer(&layer, 0);
    texgen_generate_layer(&layer, -256);
    EXPECT_EQ(none.px[0], 255);
    // A null layer must return without touching anything.
    texgen_generate_layer(nullptr, 256);
}

TEST(TexgenLayer, UnknownTypesLeaveThePixels) {
    for (int32_t type : {6, -1, 99, INT32_MIN}) {
        // The 0xa5 prefill must survive, since an unrecognised type writes no pixel.
        Image img = generate(type, {1.0f, 1.0f, 1.0f, 1.0f}, N, 0xa5);
        expect_uniform(img, 0xa5, 0xa5, 0xa5, "unknown type");
    }
}

TEST(TexgenLayer, SineWithoutPeriodsIsFlat) {
    // With zero frequencies both sines are 0, so the base is 127, scaled per channel: 0.5 → 63.5 →
    // 63 and 0.2 → 25.4 → 25.
    expect_uniform(generate(LAYER_SINE, {1.0f, 0.5f, 0.2f, 0.0f, 0.0f}), 127, 63, 25, "flat sine");
}

TEST(TexgenLayer, SineColumnsOfOnePeriod) {
    // Parameters 3 and 4 count sine periods across the image in x and y, so with one x period and
    // none in y every row is the same.
    Image img = generate(LAYER_SINE, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f});
    const int cols[] = {0, 32, 64, 128, 192};
    // Column 32: 127 + 63.5 × sin(π/4) ≈ 171.9 → 171; column 64: 190.5 → 190. At column 128 the
    // float angle lies just past π, so the sine is slightly negative and 126.99… truncates to 126.
    const uint8_t want[] = {127, 171, 190, 126, 63};
    for (int r : {0, 1, 100, 255})
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(img.at(r, cols[i])[k], want[i]) << "row " << r << " col " << cols[i];
    uint8_t brightest = 0;
    for (uint8_t b : img.px) brightest = b > brightest ? b : brightest;
    EXPECT_EQ(brightest, 190);  // one sine alone reaches 63.5 above the middle
}

TEST(TexgenLayer, SinePixelsFromTheFormula) {
    const float p[5] = {1.0f, 0.5f, 0.75f, 1.5f, 2.25f};
    Image img = generate(LAYER_SINE, {p[0], p[1], p[2], p[3], p[4]});
    // Angles are formed in float and the sines taken in double, in the generator's order, because
    // one-unit differences at truncation would fail the exact checks.
    const float w = static_cast<float>(6.283185307179586 / 256.0);
    const float fx = p[3] * w, fy = w * p[4];
    for (int r : {0, 3, 77, 128, 255}) {
        for (int c : {0, 5, 64, 200, 255}) {
            const double s = (std::sin(static_cast<double>(static_cast<float>(c) * fx)) +
                              std::sin(static_cast<double>(static_cast<float>(r) * fy))) *
                                 63.5 +
                             127.0;
            // The sum is truncated once here and again after the channel factor, then reduced to a
            // byte.
            const float v = static_cast<float>(static_cast<int>(s));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(img.at(r, c)[k], static_cast<uint8_t>(static_cast<int>(v * p[k]))) << r << "," << c;
        }
    }
    // At the origin both sines are 0, leaving 127.
    EXPECT_EQ(img.at(0, 0)[0], 127);
}

TEST(TexgenLayer, RadialFadeAlongTheCentreRow) {
    // Inner (1, 0, 0.5), outer (0, 1, 0.5): red is u, green t, blue their mean.
    Image img = generate(LAYER_RADIAL, {1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.5f, 1.0f, 64.0f});
    struct Case {
        int distance, t, u;
    } cases[] = {{64, 0, 255}, {65, 4, 251}, {100, 144, 111}, {127, 252, 3}, {128, 255, 0}};
    for (const Case& c : cases) {
        const uint8_t* left = img.at(128, 128 - c.distance);
        EXPECT_EQ(left[0], c.u) << c.distance;
        EXPECT_EQ(left[1], c.t) << c.distance;
        EXPECT_EQ(left[2], static_cast<uint8_t>(
                               static_cast<int>(static_cast<float>(c.t) * 0.5f + static_cast<float>(c.u) * 0.5f)))
            << c.distance;
        // Distance 128 to the right or below would be column or row 256, off the image, so the
        // symmetric checks stop below it.
        if (c.distance < 128) {
            EXPECT_EQ(img.at(128, 128 + c.distance)[1], c.t) << c.distance;
            EXPECT_EQ(img.at(128 - c.distance, 128)[1], c.t) << c.distance;
        }
    }
    // Inside the radius only the inner colour counts: blue 0.5 × 255 = 127.5 → 127.
    const uint8_t* centre = img.at(128, 128);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 127);
    // A pixel off the axes, from the formula: distance sqrt(30^2 + 70^2).
    const double d = std::sqrt(30.0 * 30.0 + 70.0 * 70.0);
    // Pixel (98, 58) lies 30 rows and 70 columns from the centre: d ≈ 76.16, f ≈ 12.16 and 2t ≈
    // 48.6, so green 48.
    const float f = static_cast<float>(1.0 * d - 64.0);
    const float t = f / 64.0f * 128.0f;
    EXPECT_EQ(img.at(98, 58)[1], static_cast<int>(t + t));
}

// The radius is clamped to [0, 127]: 200 behaves as 127, and -5 and NaN as 0.
TEST(TexgenLayer, RadialRadiusIsClamped) {
    const float a = 0.8f, b = 0.3f;
    Image big = generate(LAYER_RADIAL, {a, a, a, b, b, b, 2.0f, 200.0f});
    Image r127 = generate(LAYER_RADIAL, {a, a, a, b, b, b, 2.0f, 127.0f});
    Image neg = generate(LAYER_RADIAL, {a, a, a, b, b, b, 2.0f, -5.0f});
    Image zero = generate(LAYER_RADIAL, {a, a, a, b, b, b, 2.0f, 0.0f});
    Image nan = generate(LAYER_RADIAL, {a, a, a, b, b, b, 2.0f, std::nanf("")});
    EXPECT_EQ(big.px, r127.px);
    EXPECT_EQ(neg.px, zero.px);
    EXPECT_EQ(nan.px, zero.px);
    EXPECT_NE(big.px, zero.px);
    // The centre always has the inner colour, int(255 × 0.8) = 204, even with radius 0.
    for (const Image* img : {&big, &neg}) EXPECT_EQ(img->at(128, 128)[0], static_cast<int>(255.0f * a));
}

TEST(TexgenLayer, RadialNeedsASideOfAtLeast256) {
    // A side of 128 leaves the 0x5a fill untouched.
    Image small = generate(LAYER_RADIAL, {1, 1, 1, 0, 0, 0, 1, 100}, 128, 0x5a);
    for (uint8_t b : small.px) ASSERT_EQ(b, 0x5a);
    Image bigger = generate(LAYER_RADIAL, {1, 1, 1, 0, 0, 0, 1, 0}, 512);
    // at() assumes side 256, so the centre of the 512 image, (256, 256), is indexed by hand;
    // radius 0 gives red 255 there.
    EXPECT_EQ(bigger.px[3 * (256 * 512 + 256)], 255);
}

TEST(TexgenTiles, SidesAndLevelOneShapes) {
    Tiles tiles;
    ASSERT_NE(texgen_blend_tiles, nullptr);
    for (int t = 0; t < BLEND_TILE_COUNT; ++t) ASSERT_NE(texgen_blend_tiles->tile[t], nullptr) << t;
    // Level-1 tiles are 2 × 2 bytes: top-left, top-right, bottom-left, bottom-right. 253 is
    // blend_curve[255], the top of the tone curve, so lit pixels never reach 255.
    const uint8_t corner[] = {253, 0, 0, 0}, edge[] = {0, 0, 253, 253}, diagonal[] = {0, 253, 253, 0},
                  three[] = {0, 253, 253, 253};
    EXPECT_EQ(0, std::memcmp(tiles.tile(1, TILE_CORNER), corner, 4));
    EXPECT_EQ(0, std::memcmp(tiles.tile(1, TILE_EDGE), edge, 4));
    EXPECT_EQ(0, std::memcmp(tiles.tile(1, TILE_DIAGONAL), diagonal, 4));
    EXPECT_EQ(0, std::memcmp(tiles.tile(1, TILE_THREE_CORNERS), three, 4));
    // At level 2 the corner tile fades from the top-left across its 4 × 4 bytes, hitting 0 on the
    // last row and column.
    const uint8_t corner4[] = {253, 127, 34, 0, 127, 59, 15, 0, 34, 15, 4, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(tiles.tile(2, TILE_CORNER), corner4, 16));
    // The largest tile: 128 x 128, corners as its shape says.
    const uint8_t* big = tiles.tile(7, TILE_THREE_CORNERS);
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[127], 253);
    EXPECT_EQ(big[127 * 128], 253);
    EXPECT_EQ(big[127 * 128 + 127], 253);
    EXPECT_EQ(blend_curve[255], 253);
    EXPECT_EQ(blend_curve[128], 75);
}

TEST(TexgenTiles, ValuesFromTheFormula) {
    Tiles tiles;
    for (int level : {3, 5, 7}) {
        // S is the tile side and c its last index; i = 1/c and d = 255/c turn distances into 0–255
        // weights.
        const int S = 1 << level, c = S - 1;
        const float i = 1.0f / static_cast<float>(c), d = 255.0f * i;
        for (int r : {0, 1, c / 2, c - 1, c}) {
            for (int col : {0, 2, c / 3, c}) {
                const float fr = static_cast<float>(r), fcol = static_cast<float>(col);
                const float cr = static_cast<float>(c - r), ccol = static_cast<float>(c - col);
                // The raw weights per kind: corner, edge, diagonal and three corners, in float
                // with the generator's order of operations. At level 3 (c = 7) the corner weight
                // at (0, 0) is 7 × (7/7 × 255/7) = 255, which blend_curve maps to 253.
                const int want[4] = {
                    static_cast<int>(ccol * ((cr * i) * d)),
                    static_cast<int>(fr * (((255.0f * static_cast<float>(c)) * i) * i)),
                    static_cast<int>((ccol * (fr * i) + fcol * (cr * i)) * d),
                    static_cast<int>((ccol * (i * fr) + fcol * ((cr * i) + i * fr)) * d),
                };
                for (int kind = 0; kind < 4; ++kind)
                    EXPECT_EQ(tiles.tile(level, kind)[r * S + col], blend_curve[want[kind]])
                        << "level " << level << " kind " << kind << " at " << r << "," << col;
            }
        }
    }
}

TEST(TexgenTiles, CreateTwiceKeepsOneTableAndFreeTwiceIsHarmless) {
    texgen_create_blend_tiles();
    BlendTiles* first = texgen_blend_tiles;
    // A second create while the table exists keeps the same table, and a free leaves the pointer
    // null.
    texgen_create_blend_tiles();
    EXPECT_EQ(texgen_blend_tiles, first);
    texgen_free_blend_tiles();
    EXPECT_EQ(texgen_blend_tiles, nullptr);
    // Freeing with no table must return without failing.
    texgen_free_blend_tiles();
}

TEST(TexgenLayer, CellsAllOnOrAllOff) {
    Tiles tiles;
    // Parameters are colour 0–2, level 3, seed 4 and density 5. Density 1 lights every corner, so
    // each cell is fully on at int(255 × K): 255, 127, 63.
    expect_uniform(generate(LAYER_CELLS, {1.0f, 0.5f, 0.25f, 3.0f, 11.0f, 1.0f}), 255, 127, 63, "all on");
    expect_uniform(generate(LAYER_CELLS, {1.0f, 0.5f, 0.25f, 3.0f, 11.0f, 0.0f}), 0, 0, 0, "all off");
    expect_uniform(generate(LAYER_CELLS, {1.0f, 1.0f, 1.0f, 3.0f, 11.0f, 5.0f}), 255, 255, 255, "density above 1");
    // NaN density behaves like 0: no corner is lit.
    expect_uniform(generate(LAYER_CELLS, {1.0f, 1.0f, 1.0f, 3.0f, 11.0f, std::nanf("")}), 0, 0, 0, "NaN density");
}

TEST(TexgenLayer, CellsLevelRounding) {
    Tiles tiles;
    // Level is the fourth parameter; with seed 3 and density 0.5 levels 1, 2 and 7 give different
    // images.
    auto cells = [](float level) { return generate(LAYER_CELLS, {1.0f, 1.0f, 1.0f, level, 3.0f, 0.5f}).px; };
    const std::vector<uint8_t> one = cells(1.0f), two = cells(2.0f), seven = cells(7.0f);
    EXPECT_NE(one, two);
    EXPECT_NE(two, seven);
    // Below 1, NaN and -3e9 all act as level 1: 0.4 rounds to 0 and is then raised to 1.
    EXPECT_EQ(cells(0.4f), one);
    EXPECT_EQ(cells(-3.0f), one);
    EXPECT_EQ(cells(std::nanf("")), one);
    EXPECT_EQ(cells(-3e9f), one);
    // Clamped before it becomes an integer: huge levels are the largest.
    EXPECT_EQ(cells(3e9f), seven);
    EXPECT_EQ(cells(1e20f), seven);
    EXPECT_EQ(cells(INFINITY), seven);
    // Rounding is half to even: 2.5 → 2, 1.5 → 2, 6.5 → 6.
    EXPECT_EQ(cells(2.5f), two);  // halves to even
    EXPECT_EQ(cells(1.5f), two);
    EXPECT_EQ(cells(9.0f), seven);
    EXPECT_EQ(cells(6.5f), cells(6.0f));
}

TEST(TexgenLayer, CellsOfSeedZeroAtTheLargestLevel) {
    Tiles tiles;
    // The corner grid from the generator written out: 0 1 0 / 1 0 1 / 0 1 0.
    uint32_t s = 0;
    int grid[9];
    for (int& g : grid) {
        s = lcg_step(s);
        g = static_cast<float>((s >> 16) & 0x7fff) / 32768.0f > 0.5f ? 1 : 0;
    }
    // The last row and column copy the first, so the corners wrap around the image edges.
    grid[8] = grid[0];
    for (int i = 0; i < 3; ++i) {
        grid[i * 3 + 2] = grid[i * 3];
        grid[6 + i] = grid[i];
    }
    const int want_grid[9] = {0, 1, 0, 1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) ASSERT_EQ(grid[i], want_grid[i]) << i;

    // A cell's code is 8·TL + 4·TR + 2·BL + BR: cell (0, 0) has corners 0, 1, 1, 0, code 6; cell
    // (0, 1) has 1, 0, 0, 1, code 9.
    const float K[3] = {1.0f, 0.5f, 0.3f};
    Image img = generate(LAYER_CELLS, {K[0], K[1], K[2], 7.0f, 0.0f, 0.5f});
    const uint8_t* diag = tiles.tile(7, TILE_DIAGONAL);
    for (int y : {0, 1, 64, 127}) {
        for (int x : {0, 5, 100, 127}) {
            // Codes 6 (tile at y, x) and 9 (tile at y, S - 1 - x).
            const int cell[4][3] = {{0, 0, 6}, {0, 1, 9}, {1, 0, 9}, {1, 1, 6}};
            for (const auto& cl : cell) {
                // Code 6 uses the diagonal tile as it is; code 9 reads it mirrored left to right.
                const int tc = cl[2] == 6 ? x : 127 - x;
                const float b = static_cast<float>(diag[y * 128 + tc]);
                const uint8_t* px = img.at(cl[0] * 128 + y, cl[1] * 128 + x);
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(px[k], static_cast<uint8_t>(static_cast<int>(b * K[k])))
                        << "cell " << cl[0] << cl[1] << " at " << y << "," << x;
            }
        }
    }
    // Pixel (0, 127) is the lit top-right corner of the code-6 cell.
    EXPECT_EQ(img.at(0, 127)[0], 253);  // the tone curve's brightest tile byte
    EXPECT_EQ(img.at(0, 0)[0], 0);
}

TEST(TexgenLayer, CellsCodesAtLevelOne) {
    Tiles tiles;
    // Every 2 x 2 cell is its code's tile, checked against the corner grid.
    const float K[3] = {1.0f, 1.0f, 1.0f};
    Image img = generate(LAYER_CELLS, {K[0], K[1], K[2], 1.0f, 42.0f, 0.5f});
    // Level 1 has 2 × 2 tiles, so 128 × 128 cells and 129 × 129 corners drawn from seed 42.
    const int G = 128, side = G + 1;
    std::vector<int> grid(side * side);
    uint32_t s = 42;
    for (int& g : grid) {
        s = lcg_step(s);
        g = static_cast<float>((s >> 16) & 0x7fff) / 32768.0f > 0.5f ? 1 : 0;
    }
    grid[side * side - 1] = grid[0];
    for (int i = 0; i < side; ++i) {
        grid[i * side + G] = grid[i * side];
        grid[G * side + i] = grid[i];
    }
    // The cell pixels (TL, TR, BL, BR) per code, from the 2 x 2 tiles.
    const uint8_t pattern[16][4] = {
        {0, 0, 0, 0},     {0, 0, 0, 253},     {0, 0, 253, 0},     {0, 0, 253, 253},
        {0, 253, 0, 0},   {0, 253, 0, 253},   {0, 253, 253, 0},   {0, 253, 253, 253},
        {253, 0, 0, 0},   {253, 0, 0, 253},   {253, 0, 253, 0},   {253, 0, 253, 253},
        {253, 253, 0, 0}, {253, 253, 0, 253}, {253, 253, 253, 0}, {255, 255, 255, 255},
    };
    // Codes 6 and 9 place the diagonal tile so that their on corners are lit.
    int seen = 0;
    for (int gy = 0; gy < G; ++gy)
        for (int gx = 0; gx < G; ++gx) {
            // The code weights top-left 8, top-right 4, bottom-left 2, bottom-right 1.
            const int code = 8 * grid[gy * side + gx] + 4 * grid[gy * side + gx + 1] + 2 * grid[(gy + 1) * side + gx] +
                             grid[(gy + 1) * side + gx + 1];
            seen |= 1 << code;
            const uint8_t got[4] = {img.at(2 * gy, 2 * gx)[0], img.at(2 * gy, 2 * gx + 1)[0],
                                    img.at(2 * gy + 1, 2 * gx)[0], img.at(2 * gy + 1, 2 * gx + 1)[0]};
            const uint8_t* want = pattern[code];
            if (code == 6) {
                static const uint8_t six[4] = {0, 253, 253, 0};
                want = six;
            } else if (code == 9) {
                static const uint8_t nine[4] = {253, 0, 0, 253};
                want = nine;
            }
            for (int q = 0; q < 4; ++q)
                ASSERT_EQ(got[q], want[q]) << "cell " << gy << "," << gx << " code " << code << " pixel " << q;
        }
    // Each code sets its own bit, so 0xffff means all 16 codes were seen and compared.
    EXPECT_EQ(seen, 0xffff);  // every code occurs
}

TEST(TexgenLayer, CellsNeedASideThatEveryLevelDivides) {
    Tiles tiles;
    // 200 is not a multiple of the 128-pixel largest tile (200 mod 128 = 72), so even at level 1
    // nothing is written.
    Image odd = generate(LAYER_CELLS, {1, 1, 1, 1, 0, 1}, 200, 0x33);
    for (uint8_t b : odd.px) ASSERT_EQ(b, 0x33);
    // Side 128 at level 7 is a single cell whose corners all come out lit at density 1, giving
    // 255.
    Image small = generate(LAYER_CELLS, {1, 1, 1, 7, 0, 1}, 128);
    for (uint8_t b : small.px) ASSERT_EQ(b, 255);
}

TEST(TexgenLayer, CellsBuildTheTilesWhenStartedWithoutThem) {
    // No Tiles guard: the table is freed first, so the generator has to build it, and it is freed
    // again at the end.
    texgen_free_blend_tiles();
    Image img = generate(LAYER_CELLS, {1, 1, 1, 7, 0, 0.5f});
    ASSERT_NE(texgen_blend_tiles, nullptr);
    EXPECT_EQ(img.at(0, 127)[0], 253);
    texgen_free_blend_tiles();
}

TEST(TexgenLayer, CellsWithNegativeSeedUseItsLowBits) {
    Tiles tiles;
    Image minus_one = generate(LAYER_CELLS, {1, 1, 1, 2, -1.0f, 0.5f});
    Image zero = generate(LAYER_CELLS, {1, 1, 1, 2, 0.0f, 0.5f});
    EXPECT_NE(minus_one.px, zero.px);
    // Seed -1 becomes 0xffffffff through texgen_seed, so the first corner comes from one step from
    // that state.
    uint32_t s = 0xffffffffu;
    s = lcg_step(s);
    const bool first_on = static_cast<float>((s >> 16) & 0x7fff) / 32768.0f > 0.5f;
    // Pixel (0, 0) is the top-left pixel of the first cell, lit only when its top-left corner is
    // on.
    EXPECT_EQ(minus_one.at(0, 0)[0] != 0, first_on);
}

TEST(TexgenLayer, BrickRowsAndJoints) {
    // Brick (1, 1, 1), joint (0, 0, 0); 4 rows of 8 bricks, vertical joints 2
    // wide, no horizontal joints, odd rows shifted by 16.
    Image img = generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 4, 8, 0, 2, 16});
    const std::vector<int> joints = {0, 1, 31, 32, 33, 63, 64, 65, 95, 96, 97, 255};
    std::vector<uint8_t> brick_row(N), shifted(N);
    for (int c = 0; c < N; ++c) brick_row[c] = img.at(0, c)[0];
    // Odd rows read the first row 16 columns further on, wrapping at 256.
    for (int c = 0; c < N; ++c) shifted[c] = brick_row[(c + 16) % N];
    for (int c = 0; c < N; ++c) {
        // A column is a joint when its offset in the brick is 0, 1 or 31.
        const bool joint = c == 0 || (c % 32) <= 1 || (c % 32) == 31;
        EXPECT_EQ(brick_row[c], joint ? 0 : 255) << "column " << c;
    }
    for (int c : joints) EXPECT_EQ(brick_row[c], 0) << c;
    for (int r = 0; r < N; ++r) {
        // y is reduced only while y > H, so row 64 stays in row 0 and row 128 still in row 1: odd
        // rows are 65–128 and 193–255.
        const bool odd = (r >= 65 && r <= 128) || r >= 193;
        for (int c = 0; c < N; ++c)
            ASSERT_EQ(img.at(r, c)[0], odd ? shifted[c] : brick_row[c]) << "row " << r << " column " << c;
    }
}

TEST(TexgenLayer, BrickHorizontalJoints) {
    // H = 64, hj = 3: joint rows where y < 3 or y > 61 after the reduction.
    Image img = generate(LAYER_BRICKS, {1, 1, 1, 0.5f, 0.5f, 0.5f, 4, 8, 3, 2, 0});
    for (int r = 0; r < N; ++r) {
        float y = static_cast<float>(r);
        while (y > 64.0f) y -= 64.0f;
        // Row 61 leaves 3 to the next joint and is brick; row 62 leaves 2 and is joint.
        const bool joint = 3.0f > y || 3.0f > 64.0f - y;
        EXPECT_EQ(img.at(r, 10)[0], joint ? 127 : 255) << "row " << r;
    }
    EXPECT_EQ(img.at(62, 10)[0], 127);
    EXPECT_EQ(img.at(66, 10)[0], 127);
    // Row 66 reduces to y = 2 (joint) and row 67 to y = 3, brick because 3 > 3 is false.
    EXPECT_EQ(img.at(67, 10)[0], 255);
}

TEST(TexgenLayer, BrickShiftWrapsAround) {
    auto bricks = [](float shift) { return generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 4, 3, 0, 5, shift}).px; };
    // The shift is taken modulo the side: -10 ≡ 246 and 266 ≡ 10, and NaN acts as 0.
    EXPECT_EQ(bricks(-10.0f), bricks(246.0f));
    EXPECT_EQ(bricks(266.0f), bricks(10.0f));
    EXPECT_EQ(bricks(256.0f), bricks(0.0f));
    EXPECT_NE(bricks(10.0f), bricks(0.0f));
    EXPECT_EQ(bricks(std::nanf("")), bricks(0.0f));
}

TEST(TexgenLayer, BrickZeroCounts) {
    // No rows: H is infinite, the first hj rows are joints, the rest brick row 0.
    Image rows0 = generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 0, 8, 5, 2, 16});
    for (int r = 0; r < N; ++r) EXPECT_EQ(rows0.at(r, 10)[0], r < 5 ? 0 : 255) << r;
    // Column 32 is a vertical joint (32 mod 32 = 0) even in the last rows.
    EXPECT_EQ(rows0.at(200, 32)[0], 0);
    // No bricks per row: only the first vj columns are joints.
    Image cols0 = generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 4, 0, 0, 7, 0});
    for (int c = 0; c < N; ++c) EXPECT_EQ(cols0.at(10, c)[0], c < 7 ? 0 : 255) << c;
}

TEST(TexgenLayer, BrickCountsThatWouldNeverEndAreReplaced) {
    const std::vector<uint8_t> one = generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 1, 1, 2, 2, 7}).px;
    // Negative and NaN counts act as 1, matching the image for counts of 1.
    EXPECT_EQ(generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, -4, -1, 2, 2, 7}).px, one);
    EXPECT_EQ(generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, std::nanf(""), std::nanf(""), 2, 2, 7}).px, one);
    // Huge counts end (capped); with joints at least a pixel wide all is joint.
    Image huge = generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 1e9f, 3e7f, 2, 2, 7});
    expect_uniform(huge, 0, 0, 0, "huge counts");
    // Counts above the side still run the reductions exactly: rows of 0.8
    // pixel, each image row brick or shifted by the parity of its count.
    Image fine = generate(LAYER_BRICKS, {1, 1, 1, 0, 0, 0, 320, 8, 0, 2, 1});
    const float H = 256.0f / 320.0f;
    int odd_rows = 0;
    for (int r = 0; r < N; ++r) {
        float y = static_cast<float>(r);
        int k = 0;
        while (y > H) {
            y -= H;
            ++k;
        }
        odd_rows += k % 2;
        // Column 1 is a joint in the brick row; the shifted row has column 2 there.
        EXPECT_EQ(fine.at(r, 0)[0], 0) << r;
        EXPECT_EQ(fine.at(r, 1)[0], k % 2 ? 255 : 0) << r;
    }
    // More than 50 shifted rows prove the parity changes within the image.
    EXPECT_GT(odd_rows, 50);
}

TEST(TexgenLayer, NoiseOfSeedZero) {
    // Noise makes one LCG draw per pixel in row-major order, seeded by parameter 3 and scaled by
    // 255 × the channel factor.
    Image img = generate(LAYER_NOISE, {1.0f, 1.0f, 1.0f, 0.0f});
    // From the states above: 0, then 21468/32768 × 255 ≈ 167.07 → 167 and 9988/32768 × 255 ≈ 77.7
    // → 77.
    const uint8_t first[5] = {0, 167, 77, 172, 27};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(img.at(0, i)[k], first[i]) << i;
    // Every pixel from the generator written out, row by row.
    uint32_t s = 0;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            s = lcg_step(s);
            const float v = static_cast<float>((s >> 16) & 0x7fff) / 32768.0f;
            ASSERT_EQ(img.at(r, c)[0], static_cast<int>(v * 255.0f)) << r << "," << c;
        }
}

TEST(TexgenLayer, NoiseColourAndSeeds) {
    // 77.9 truncates to seed 77; channel 2.0 gives v × 510, which wraps to a byte.
    Image img = generate(LAYER_NOISE, {0.5f, 0.0f, 2.0f, 77.9f});
    uint32_t s = 77;
    for (int c = 0; c < 8; ++c) {
        s = lcg_step(s);
        const float v = static_cast<float>((s >> 16) & 0x7fff) / 32768.0f;
        EXPECT_EQ(img.at(0, c)[0], static_cast<int>(v * 127.5f)) << c;
        EXPECT_EQ(img.at(0, c)[1], 0) << c;
        EXPECT_EQ(img.at(0, c)[2], static_cast<uint8_t>(static_cast<int>(v * 510.0f))) << c;
    }
    // The same seed gives the same image; the other layers do not disturb it.
    generate(LAYER_NOISE, {1, 1, 1, 5});
    // The generator reseeds on each call, so a noise image in between leaves seed 77's image
    // unchanged.
    EXPECT_EQ(generate(LAYER_NOISE, {0.5f, 0.0f, 2.0f, 77.0f}).px, img.px);
    // Seed -1 starts from 0xffffffff, so the first pixel comes from one step from it.
    EXPECT_EQ(generate(LAYER_NOISE, {1, 1, 1, -1.0f}).at(0, 0)[0],
              static_cast<int>(static_cast<float>((lcg_step(0xffffffffu) >> 16) & 0x7fff) / 32768.0f * 255.0f));
}

// One parameter set per layer type; any change to a formula, draw order or rounding changes the
// hash. The Tiles guard supplies the table the cells layer uses.
TEST(TexgenLayer, GoldenImages) {
    Tiles tiles;
    struct Case {
        const char* name;
        int32_t type;
        std::initializer_list<float> params;
        uint64_t hash;
    } cases[] = {
        {"solid", LAYER_SOLID, {0.2f, 0.6f, 0.9f}, 0x730a16fe58540383ull},
        {"sine", LAYER_SINE, {1.0f, 0.8f, 0.3f, 2.0f, 3.0f}, 0x7a5fd65432e2707bull},
        {"radial", LAYER_RADIAL, {1.0f, 0.9f, 0.2f, 0.1f, 0.0f, 0.4f, 1.5f, 20.0f}, 0xc79c82324a764c93ull},
        {"cells", LAYER_CELLS, {0.9f, 0.7f, 0.5f, 4.0f, 17.0f, 0.45f}, 0x3793ce351a5db9a3ull},
        {"bricks",
         LAYER_BRICKS,
         {0.7f, 0.3f, 0.2f, 0.8f, 0.8f, 0.8f, 10.0f, 5.0f, 2.0f, 3.0f, 12.0f},
         0xef9d27282ece6ce5ull},
        {"noise", LAYER_NOISE, {1.0f, 0.9f, 0.8f, 1234.0f}, 0x2e20e7f13222f95bull},
    };
    for (const Case& c : cases) {
        Image img = generate(c.type, c.params);
        // On failure the message prints the actual hash in hex.
        EXPECT_EQ(fnv1a(img.px), c.hash) << c.name << " 0x" << std::hex << fnv1a(img.px);
    }
}

TEST(TexgenLayer, RandomizeDrawsInParameterOrder) {
    struct Case {
        int32_t type;
        int count;
    } cases[] = {{LAYER_SOLID, 3}, {LAYER_SINE, 5},    {LAYER_RADIAL, 8},
                 {LAYER_CELLS, 6}, {LAYER_BRICKS, 11}, {LAYER_NOISE, 4}};
    for (const Case& c : cases) {
        Layer layer;
        std::memset(&layer, 0, sizeof layer);
        layer.type = c.type;
        // The -7 prefill shows any parameter the randomizer writes past its count.
        for (float& p : layer.params) p = -7.0f;
        // Reseeding before the call and again before the draws below replays the same std::rand
        // sequence.
        std::srand(1234);
        texgen_randomize_layer(&layer);
        std::srand(1234);
        float r[11];
        // One draw per parameter, scaled to [0, 1]; r[i] is the draw for parameter i.
        for (int i = 0; i < c.count; ++i) r[i] = static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
        const float* p = layer.params;
        // Integer parameters are truncated draws: for cells, r = 0.5 gives level whole(4.5) = 4.
        auto whole = [](float v) { return static_cast<float>(static_cast<int>(v)); };
        switch (c.type) {
            case LAYER_SOLID:
                for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], r[i]);
                break;
            case LAYER_SINE:
                EXPECT_EQ(p[2], r[2]);
                EXPECT_EQ(p[3], 3.0f * r[3]);
                EXPECT_EQ(p[4], 3.0f * r[4]);
                break;
            case LAYER_RADIAL:
                EXPECT_EQ(p[5], r[5]);
                EXPECT_EQ(p[6], 2.0f * r[6] + 1.0f);
                EXPECT_EQ(p[7], whole(127.0f * r[7] + 1.0f));
                break;
            case LAYER_CELLS:
                EXPECT_EQ(p[3], whole(7.0f * r[3] + 1.0f));
                EXPECT_EQ(p[4], whole(100.0f * r[4]));
                EXPECT_EQ(p[5], r[5]);
                break;
            case LAYER_BRICKS:
                EXPECT_EQ(p[5], r[5]);
                EXPECT_EQ(p[6], whole(20.0f * r[6] + 1.0f));
                EXPECT_EQ(p[7], whole(20.0f * r[7] + 1.0f));
                EXPECT_EQ(p[8], whole(5.0f * r[8] + 1.0f));
                EXPECT_EQ(p[9], whole(5.0f * r[9] + 1.0f));
                EXPECT_EQ(p[10], whole(128.0f * r[10]));
                break;
            case LAYER_NOISE: EXPECT_EQ(p[3], 100.0f * r[3]); break;
        }
        // p[count] is the first parameter past the type's own, so it must keep -7.
        EXPECT_EQ(p[c.count], -7.0f) << "type " << c.type << " wrote past its parameters";
    }
    Layer other;
    std::memset(&other, 0, sizeof other);
    other.type = 6;
    other.params[0] = 3.0f;
    // Type 6 is not a known layer, so params[0] must keep 3.
    texgen_randomize_layer(&other);
    EXPECT_EQ(other.params[0], 3.0f);
    // A null layer must return without touching anything.
    texgen_randomize_layer(nullptr);
}
