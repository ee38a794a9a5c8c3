// The Effect2D generators, called directly: each type's pixels against the
// formulas worked out here in the same single-precision order, the spread
// state against its own rand sequence, and hostile parameter values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "content/effect2d.h"
#include "database/cosine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Used by ref_channels and in the swirl's row and column scales.
const float K = 651.8986469f;

// Builds the shared cosine table that the references below and the generators read; a null table
// fails the calling test.
void need_table() {
    cosine_build_table();
    ASSERT_NE(cosine_table, nullptr);
}

// Reference helpers, written from the formulas.
float ref_cosT(float x) {
    // Truncates toward zero, then indexes from entry 4096. i % 4096 keeps the sign, so -5000 reads
    // entry 3192 and 5000 reads entry 5000, which means the table must reach from 1 to 8191.
    int32_t i = static_cast<int32_t>(x);
    return cosine_table[4096 + i % 4096];
}
// Masking keeps the low 12 bits, so the index stays within 4096..8191 however large i grows; 4097
// reads entry 4097.
float ref_cos12(uint32_t i) { return cosine_table[4096 + (i & 4095u)]; }
// Truncates to int32 and keeps the low byte: -3.0 gives 253, and 300.0 gives 44.
uint8_t ref_byte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(v)); }
float fsin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float fcos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

struct Px {
    uint8_t r, g, b;
};

// The plasma's step 5 channels from T, Q, U, X, Y.
Px ref_channels(float T, float Q, float U, float X, float Y) {
    // Copies of the plasma's tables; the tables test checks three of these entries against the
    // library's.
    const float depth[6] = {0.10f, 0.12f, 0.09f, 0.07f, 0.13f, 0.135f};
    const float speed[6] = {0.18f, 0.20f, 0.17f, 0.22f, 0.12f, 0.20f};
    const float freq[6] = {0.12f, 0.15f, 0.13f, 0.14f, 0.10f, 0.08f};
    uint8_t ch[3];
    // Channel n multiplies two raised cosines, one driven by T, Q and X and the other by T, U and
    // Y. With both cosines at 1 this is 63 x 2 x 2 = 252, the bound the tests assert.
    for (int n = 0; n < 3; ++n) {
        int a = 2 * n, b = 2 * n + 1;
        float ca = K * (speed[a] * T + (1 + depth[a] * Q) * freq[a] * X);
        float cb = K * (speed[b] * T + (1 + depth[b] * U) * freq[b] * Y);
        ch[n] = ref_byte(63.0f * (1 + ref_cosT(ca)) * (1 + ref_cosT(cb)));
    }
    return {ch[0], ch[1], ch[2]};
}

// T is half of p0. The row and column go through the table cosine with scales Kc and Kr that swing
// with l, then X and Y mix them through the angle A = 0.01 T.
Px ref_plasma(float p0, int r, int c) {
    float T = p0 / 2;
    float A = 0.01f * T;
    float h = fsin(0.1f * T) + 1.88f;
    float l = fcos(0.11f * T);
    float Q = fcos(0.13f * T + 6) - 1;
    float U = fcos(0.17f * T + 8) - 1;
    float Kc = (0.3f * l + 0.7f) * 9.72684185518603f;
    float Kr = (0.2f * l + 0.8f) * 12.96912246068074f;
    float cx = 63 * (1 - ref_cosT(static_cast<float>(c) * Kc)) + 0.06f * T;
    float ry = 63 * (1 - ref_cosT(static_cast<float>(r) * Kr)) + 0.08f * T;
    float X = h * fcos(A) * cx + h * fsin(A) * ry;
    float Y = h * fsin(A) * cx + h * (1 - fcos(A)) * ry;
    return ref_channels(T, Q, U, X, Y);
}

Px ref_swirl(float p0, int r, int c) {
    float T = p0 / 2;
    float A = 0.15f * T;
    float v = 20 * (fsin(0.1f * T) + 1.88f);
    float l = fcos(0.11f * T);
    // Unlike in the plasma, 6 and 8 are added after the cosine, not inside it, so at T = 0 Q is 6
    // and U is 8.
    float Q = (fcos(0.13f * T) + 6) - 1;
    float U = (fcos(0.17f * T) + 8) - 1;
    float Rs = (0.0024543671875f * l + 0.00981746875f) * K;
    float Ss = (0.0027611630859375f * l + 0.0064427138671875f) * K;
    float cf = static_cast<float>(c), rf = static_cast<float>(r);
    float X = 63 * v * (1 - ref_cosT(Rs * (cf * fcos(A) + rf * fsin(A)))) + 0.08f * T * v;
    float Y = 63 * v * (1 - ref_cosT(Ss * (cf * fsin(A) + rf * (1 - fcos(A))))) + 0.06f * T * v;
    return ref_channels(T, Q, U, X, Y);
}

Px ref_interference(float p0, int r, int c) {
    // A negative p0 goes through int32 and wraps to unsigned, so -13 becomes 4294967283. The sums
    // wrap too, and ref_cos12 keeps only the low 12 bits; blue is always 255.
    uint32_t P = static_cast<uint32_t>(static_cast<int32_t>(p0));
    uint32_t x = P + 10u * static_cast<uint32_t>(c);
    uint32_t ur = static_cast<uint32_t>(r);
    return {ref_byte(255.0f * (ref_cos12(x) + ref_cos12(10u * (P + ur)))),
            ref_byte(255.0f * (ref_cos12(x + 9u * P + 10000u) + ref_cos12(P + ur + 1000u))), 255};
}

// Copies up to 32 parameters into a zeroed block, so missing ones read 0, and prefills the output
// with fill so bytes the generator leaves alone stay visible. The size is n x n x bpp / 8: 64 x 64
// at 8 bpp is 4096 bytes.
Bytes generate(uint8_t type, uint16_t n, uint8_t bpp, std::vector<float> p, void** cell = nullptr, uint8_t fill = 0) {
    float values[32] = {};
    for (size_t i = 0; i < p.size() && i < 32; ++i) values[i] = p[i];
    Bytes out(static_cast<size_t>(n) * n * bpp / 8, fill);
    effect2d_generate(type, n, n, bpp, values, cell, out.data());
    return out;
}

// Reads 24-bit images only; the pixel at row r, column c starts at byte (r x n + c) x 3.
Px at(const Bytes& img, int n, int r, int c) {
    const uint8_t* p = &img[(static_cast<size_t>(r) * n + c) * 3];
    return {p[0], p[1], p[2]};
}

// Checks one channel at a time, so a failure names the channel; the do-while makes the macro a
// single statement.
#define EXPECT_PX(got, want, what)                 \
    do {                                           \
        Px g_ = (got), w_ = (want);                \
        EXPECT_EQ(g_.r, w_.r) << what << " red";   \
        EXPECT_EQ(g_.g, w_.g) << what << " green"; \
        EXPECT_EQ(g_.b, w_.b) << what << " blue";  \
    } while (0)

}  // namespace

// Truncation toward zero, then the low 32 bits: -1.5 becomes -1, giving 0xFFFFFFFF. NaN, the
// infinities and ±1e30 give 0, while 3e9, beyond int32 but within uint32, survives.
TEST(Effect2dChannel, KeepsTheLowBitsOfTheTruncatedInteger) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        float in;
        uint32_t want;
    } cases[] = {
        {0.0f, 0},
        {0.99f, 0},
        {-0.5f, 0},
        {2.7f, 2},
        {-1.5f, 0xFFFFFFFFu},
        {-3.0f, 4294967293u},
        {-228.6f, 0xFFFFFF1Cu},
        {300.0f, 300},
        {510.0f, 510},
        {3e9f, 3000000000u},
        {nan, 0},
        {inf, 0},
        {-inf, 0},
        {1e30f, 0},
        {-1e30f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(effect2d_channel(c.in), c.want) << c.in;
    // As bytes: -1.5 -> 255, -228.6 -> 28, 300 -> 44, 510 -> 254.
    EXPECT_EQ(static_cast<uint8_t>(effect2d_channel(-1.5f)), 255);
    EXPECT_EQ(static_cast<uint8_t>(effect2d_channel(-228.6f)), 28);
    EXPECT_EQ(static_cast<uint8_t>(effect2d_channel(300.0f)), 44);
    EXPECT_EQ(static_cast<uint8_t>(effect2d_channel(510.0f)), 254);
}

TEST(Effect2dTables, ParameterCountsAndPlasmaTables) {
    const int32_t counts[5] = {2, 1, 1, 1, 1};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(effect2d_param_count[t], counts[t]);
    // Exact float equality holds because both sides round the same literal.
    EXPECT_EQ(effect2d_plasma_depth[5], 0.135f);
    EXPECT_EQ(effect2d_plasma_speed[3], 0.22f);
    EXPECT_EQ(effect2d_plasma_freq[5], 0.08f);
}

// The cases fit each channel being a coordinate term (r, c, and r + c) plus trunc(p0 + p1), taken
// as an unsigned 32-bit number modulo 255. So 200 + 100 = 300 gives 45 and 255 gives 0; -1, read
// as 4294967295 (a multiple of 255), gives 0, while -2 gives 254.
TEST(Effect2dRamps, RgbPixels) {
    struct {
        float p0, p1;
        int r, c;
        Px want;
    } cases[] = {
        {0, 0, 0, 0, {0, 0, 0}},          {0, 0, 1, 2, {1, 2, 3}},       {0, 0, 0, 255, {0, 0, 0}},
        {0, 0, 200, 100, {200, 100, 45}}, {1.5f, 1.2f, 0, 0, {2, 2, 2}}, {1.5f, 1.2f, 3, 4, {5, 6, 9}},
        {-3, 0, 0, 0, {253, 253, 253}},   {-3, 0, 2, 1, {0, 254, 0}},    {250, 4.9f, 0, 0, {254, 254, 254}},
        {250, 4.9f, 1, 0, {0, 254, 0}},
    };
    for (const auto& k : cases) {
        Bytes img = generate(EFFECT2D_RAMPS, 256, 24, {k.p0, k.p1});
        EXPECT_PX(at(img, 256, k.r, k.c), k.want, "p " << k.p0 << "+" << k.p1 << " at " << k.r << "," << k.c);
    }
}

TEST(Effect2dRamps, LuminanceUsesTheThirdValue) {
    // B = trunc(p0 + p2); p1 plays no part.
    struct {
        float p0, p1, p2;
        int r, c;
        uint8_t want;
    } cases[] = {
        {0, 9, 0, 0, 0, 0},     {0, 9, 0, 3, 4, 7},    {1, 0, 5, 0, 0, 6},
        {1, 0, 5, 63, 63, 132}, {-3, 0, 0, 0, 0, 253}, {2.9f, 50, 0, 0, 1, 3},
    };
    // The same modulo-255 fit on one byte per pixel, read at r x 64 + c: (63, 63) with 1 + 5 gives
    // 126 + 6 = 132, and -3 at the origin gives 253.
    for (const auto& k : cases) {
        Bytes img = generate(EFFECT2D_RAMPS, 64, 8, {k.p0, k.p1, k.p2});
        EXPECT_EQ(img[static_cast<size_t>(k.r) * 64 + k.c], k.want)
            << k.p0 << "," << k.p1 << "," << k.p2 << " at " << k.r << "," << k.c;
    }
}

// Five p0 values, one negative, at corners and inner points. The 8-bit image must equal the
// reference's red channel, and no byte may pass 252.
TEST(Effect2dPlasma, PixelsFollowTheFormulas) {
    need_table();
    const float p0s[] = {0.0f, 3.0f, 47.5f, 1234.0f, -80.25f};
    const int pts[][2] = {{0, 0}, {0, 255}, {17, 3}, {128, 200}, {255, 255}};
    for (float p0 : p0s) {
        Bytes rgb = generate(EFFECT2D_PLASMA, 256, 24, {p0});
        Bytes lum = generate(EFFECT2D_PLASMA, 256, 8, {p0});
        for (const auto& pt : pts) {
            Px want = ref_plasma(p0, pt[0], pt[1]);
            EXPECT_PX(at(rgb, 256, pt[0], pt[1]), want, "p0 " << p0 << " at " << pt[0] << "," << pt[1]);
            EXPECT_EQ(lum[static_cast<size_t>(pt[0]) * 256 + pt[1]], want.r) << "p0 " << p0;
        }
        for (uint8_t v : rgb) ASSERT_LE(v, 252);
    }
}

// The plasma's checks on a 128-pixel image.
TEST(Effect2dSwirl, PixelsFollowTheFormulas) {
    need_table();
    const float p0s[] = {0.0f, 5.0f, 99.9f, 2500.0f, -17.0f};
    const int pts[][2] = {{0, 0}, {0, 127}, {31, 64}, {100, 5}, {127, 127}};
    for (float p0 : p0s) {
        Bytes rgb = generate(EFFECT2D_SWIRL, 128, 24, {p0});
        Bytes lum = generate(EFFECT2D_SWIRL, 128, 8, {p0});
        for (const auto& pt : pts) {
            Px want = ref_swirl(p0, pt[0], pt[1]);
            EXPECT_PX(at(rgb, 128, pt[0], pt[1]), want, "p0 " << p0 << " at " << pt[0] << "," << pt[1]);
            EXPECT_EQ(lum[static_cast<size_t>(pt[0]) * 128 + pt[1]], want.r) << "p0 " << p0;
        }
        for (uint8_t v : rgb) ASSERT_LE(v, 252);
    }
}

// Only the 24-bit image is checked, since at 8 bits this type writes nothing. The fixed pixel at
// p0 0 catches a wrong table, which agreement with a reference reading the same table could not.
TEST(Effect2dInterference, PixelsFollowTheFormulas) {
    need_table();
    Bytes zero = generate(EFFECT2D_INTERFERENCE, 256, 24, {0.0f});
    EXPECT_PX(at(zero, 256, 0, 0), (Px{254, 28, 255}), "p0 0 at 0,0");
    const float p0s[] = {0.0f, 7.9f, -13.0f, 400.0f, 123456.0f};
    const int pts[][2] = {{0, 0}, {0, 1}, {5, 9}, {255, 0}, {200, 255}};
    for (float p0 : p0s) {
        Bytes img = generate(EFFECT2D_INTERFERENCE, 256, 24, {p0});
        for (const auto& pt : pts)
            EXPECT_PX(at(img, 256, pt[0], pt[1]), ref_interference(p0, pt[0], pt[1]),
                      "p0 " << p0 << " at " << pt[0] << "," << pt[1]);
    }
}

// Unknown type numbers and interference at 8 bits must leave every byte at the 0xA5 fill.
TEST(Effect2dGenerate, TypesThatWriteNothingLeaveTheArea) {
    need_table();
    struct {
        uint8_t type, bpp;
    } cases[] = {{EFFECT2D_INTERFERENCE, 8}, {5, 24}, {5, 8}, {77, 24}, {255, 8}, {EFFECT2D_SPREAD, 24}};
    for (const auto& k : cases) {
        void* cell = nullptr;  // a spread without its state writes nothing either
        Bytes img = generate(k.type, 64, k.bpp, {3.0f, 2.0f}, &cell, 0xA5);
        EXPECT_EQ(img, Bytes(img.size(), 0xA5)) << "type " << int(k.type) << " bpp " << int(k.bpp);
    }
}

// --- Spread ---------------------------------------------------------------

namespace {

// One draw from the shared rand sequence, scaled to 0..1 in float.
float ref_u() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); }

// The persistent image as creation leaves it.
Bytes ref_spread_start(int n, int bpp) {
    // Creation reseeds with 5 and lights n x n / 400 pixels: 10 at n = 64 and 163 at 256. Each
    // 24-bit dot takes four draws (position, then red, green, blue), and each 8-bit dot takes two.
    size_t bytes = static_cast<size_t>(bpp / 8);
    Bytes img(static_cast<size_t>(n) * n * bytes, 0);
    std::srand(5);
    for (int k = 0; k < n * n / 400; ++k) {
        size_t pos = static_cast<size_t>(ref_u() * static_cast<float>(n) * static_cast<float>(n));
        // A draw of exactly 1 would land one past the end, so it is clamped to the last pixel.
        if (pos > static_cast<size_t>(n) * n - 1) pos = static_cast<size_t>(n) * n - 1;
        if (bpp == 24) {
            uint8_t r = ref_byte(256.0f * ref_u());
            uint8_t g = ref_byte(256.0f * ref_u());
            uint8_t b = ref_byte(256.0f * ref_u());
            img[pos * 3] = r;
            img[pos * 3 + 1] = g;
            img[pos * 3 + 2] = b;
        } else {
            img[pos] = ref_byte(64.0f + 192.0f * ref_u());
        }
    }
    return img;
}

void ref_spread_pass(Bytes& img, int n, int bpp) {
    size_t bytes = static_cast<size_t>(bpp / 8);
    // n x n / 8 picks (512 at n = 64), with two draws each whether or not the pixel spreads. The
    // row and column are 1 + u x (n - 3), at most n - 2, so all four neighbours stay inside.
    for (int k = 0; k < n * n / 8; ++k) {
        int row = 1 + static_cast<int>(ref_u() * static_cast<float>(n - 3));
        int col = 1 + static_cast<int>(ref_u() * static_cast<float>(n - 3));
        size_t at = (static_cast<size_t>(row) * n + col) * bytes;
        size_t nb[4] = {at + bytes, at + n * bytes, at - bytes, at - n * bytes};
        if (bpp == 24) {
            // Only a bright pixel spreads: channel sum above 32 at 24 bits, value above 64 at 8
            // bits. It overwrites the right, lower, left and upper neighbours in place, so later
            // picks see earlier copies.
            if (img[at] + img[at + 1] + img[at + 2] <= 32) continue;
        } else if (img[at] <= 64) {
            continue;
        }
        for (size_t q : nb)
            for (size_t i = 0; i < bytes; ++i) img[q + i] = img[at + i];
    }
}

}  // namespace

// A generation runs one pass only when trunc(p0) differs from the stored step. 0.2 and 0.9 stay at
// 0, 1.1 moves to 1, 1.5 stays, 4.0 moves to 4 in a single pass rather than three, and 4.7 stays.
// Every call still copies the image out over the 0x5A fill.
TEST(Effect2dSpread, StateAndGenerationsFollowTheRandSequence) {
    for (int bpp : {24, 8}) {
        for (int n : {64, 256}) {
            const float p0s[] = {0.2f, 0.9f, 1.1f, 1.5f, 4.0f, 4.7f};
            const bool advances[] = {false, false, true, false, true, false};
            void* cell = nullptr;
            effect2d_create_state(EFFECT2D_SPREAD, static_cast<uint16_t>(n), static_cast<uint16_t>(n),
                                  static_cast<uint8_t>(bpp), &cell);
            ASSERT_NE(cell, nullptr);
            auto* st = static_cast<Effect2DSpreadState*>(cell);
            EXPECT_EQ(st->step, 0.0f);
            // Copied before any generation changes the state's pixels.
            Bytes start(st->pixels, st->pixels + static_cast<size_t>(n) * n * bpp / 8);
            std::vector<Bytes> images;
            std::vector<float> steps;
            for (float p0 : p0s) {
                images.push_back(
                    generate(EFFECT2D_SPREAD, static_cast<uint16_t>(n), static_cast<uint8_t>(bpp), {p0}, &cell, 0x5A));
                steps.push_back(st->step);
            }
            effect2d_free_state(EFFECT2D_SPREAD, 0, 0, 0, &cell);
            EXPECT_EQ(cell, nullptr);

            // The same draws again, from the formulas.
            Bytes ref = ref_spread_start(n, bpp);
            // The replay matches only because no other rand call runs between creation and the
            // last generation.
            EXPECT_EQ(start, ref) << "creation, bpp " << bpp << " n " << n;
            size_t lit = 0;
            for (size_t i = 0; i < ref.size(); ++i) lit += ref[i] != 0;
            EXPECT_GT(lit, 0u);
            float want_step = 0;
            for (size_t g = 0; g < images.size(); ++g) {
                Bytes before = ref;
                if (advances[g]) {
                    ref_spread_pass(ref, n, bpp);
                    want_step = std::trunc(p0s[g]);
                    if (n == 256) {
                        EXPECT_NE(ref, before) << "a pass at 256 spreads something";
                    }
                }
                EXPECT_EQ(images[g], ref) << "generation " << g << ", bpp " << bpp << " n " << n;
                EXPECT_EQ(steps[g], want_step) << "generation " << g;
            }
        }
    }
}

TEST(Effect2dSpread, StatesOnlyForTheSpreadType) {
    // Every type other than the spread leaves the cell null, and freeing that null cell is
    // accepted.
    for (uint8_t type : {0, 1, 3, 4, 5, 255}) {
        void* cell = nullptr;
        effect2d_create_state(type, 64, 64, 24, &cell);
        EXPECT_EQ(cell, nullptr) << int(type);
        effect2d_free_state(type, 64, 64, 24, &cell);
    }
    // Creation reseeds the shared sequence with 5.
    void* cell = nullptr;
    // Seed 99 comes first, so matching the fifth draw of seed 5 shows creation reseeded. A 20 x 20
    // image gets 400 / 400 = 1 dot, which is four draws.
    std::srand(99);
    effect2d_create_state(EFFECT2D_SPREAD, 20, 20, 24, &cell);  // one dot, four draws
    int next = std::rand();
    std::srand(5);
    for (int i = 0; i < 4; ++i) std::rand();
    EXPECT_EQ(next, std::rand());
    effect2d_free_state(EFFECT2D_SPREAD, 20, 20, 24, &cell);
    EXPECT_EQ(cell, nullptr);
    // A second free of an emptied cell does nothing.
    effect2d_free_state(EFFECT2D_SPREAD, 20, 20, 24, &cell);
}

// --- Hostile values -------------------------------------------------------

TEST(Effect2dHostile, ParameterValuesGiveBoundedWorkInsideTheImage) {
    // All 32 parameters get the same value, for every type up to 5 at two sizes and depths, and 64
    // guard bytes of 0xC3 on each side must survive. The values include the largest float below
    // 2^31 (2147483520), -2^31, and 16777217, which rounds to 16777216 as a float.
    need_table();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan,
                            -nan,
                            inf,
                            -inf,
                            1e30f,
                            -1e30f,
                            3e9f,
                            -3e9f,
                            2147483520.0f,
                            -2147483648.0f,
                            16777217.0f,
                            -0.5f,
                            std::numeric_limits<float>::denorm_min()};
    const size_t guard = 64;
    for (int bpp : {24, 8}) {
        for (uint16_t n : {64, 512}) {
            for (int type = 0; type <= 5; ++type) {
                void* cell = nullptr;
                effect2d_create_state(static_cast<uint8_t>(type), n, n, static_cast<uint8_t>(bpp), &cell);
                for (float v : values) {
                    const size_t size = static_cast<size_t>(n) * n * bpp / 8;
                    Bytes area(size + 2 * guard, 0xC3);
                    float p[32];
                    for (float& x : p) x = v;
                    effect2d_generate(static_cast<uint8_t>(type), n, n, static_cast<uint8_t>(bpp), p, &cell,
                                      area.data() + guard);
                    for (size_t i = 0; i < guard; ++i) {
                        ASSERT_EQ(area[i], 0xC3) << "type " << type << " value " << v;
                        ASSERT_EQ(area[guard + size + i], 0xC3) << "type " << type << " value " << v;
                    }
                    // Plasma and swirl stay within 252 even for NaN and the infinities.
                    if (type == EFFECT2D_PLASMA || type == EFFECT2D_SWIRL) {
                        for (size_t i = 0; i < size; ++i) ASSERT_LE(area[guard + i], 252) << v;
                    }
                }
                // Free must empty the cell for every type, stateless ones included.
                effect2d_free_state(static_cast<uint8_t>(type), n, n, static_cast<uint8_t>(bpp), &cell);
                EXPECT_EQ(cell, nullptr);
            }
        }
    }
}

TEST(Effect2dHostile, HugeAndNanValuesGiveDefinedImages) {
    need_table();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ramps: a NaN or out-of-range sum counts as 0.
    Bytes img = generate(EFFECT2D_RAMPS, 64, 24, {nan, 1.0f});
    EXPECT_PX(at(img, 64, 2, 3), (Px{2, 3, 5}), "NaN ramps");
    img = generate(EFFECT2D_RAMPS, 64, 24, {1e30f, 0.0f});
    EXPECT_PX(at(img, 64, 2, 3), (Px{2, 3, 5}), "huge ramps");
    // Interference: NaN and huge p0 saturate to a fixed integer, the same
    // image every time.
    for (float v : {nan, 1e30f, -1e30f}) {
        Bytes a = generate(EFFECT2D_INTERFERENCE, 64, 24, {v});
        Bytes b = generate(EFFECT2D_INTERFERENCE, 64, 24, {v});
        EXPECT_EQ(a, b) << v;
    }
    // A huge spread value advances once, then stays.
    void* cell = nullptr;
    effect2d_create_state(EFFECT2D_SPREAD, 64, 64, 24, &cell);
    Bytes first = generate(EFFECT2D_SPREAD, 64, 24, {1e30f}, &cell);
    float step = static_cast<Effect2DSpreadState*>(cell)->step;
    EXPECT_EQ(step, 2147483648.0f);
    // 1e30 saturates the step at 2^31, and 3e10 truncates to the same step, so the second call
    // makes no pass. The image matches, and reseeding with 1234 around the call shows that no draw
    // was taken.
    std::srand(1234);
    Bytes again = generate(EFFECT2D_SPREAD, 64, 24, {3e10f}, &cell);
    EXPECT_EQ(first, again);
    int after = std::rand();
    std::srand(1234);
    EXPECT_EQ(after, std::rand()) << "no draws when the step is unchanged";
    effect2d_free_state(EFFECT2D_SPREAD, 64, 64, 24, &cell);
}
