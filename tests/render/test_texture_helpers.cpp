/*
 * Exercises the CPU texture helpers: mat_pot_size picks a texture side, mat_resize_nearest
 * resamples by truncated nearest neighbour, mat_mip_next builds one mip level from the one before,
 * and mat_mip_alignment gives an alignment value for a level size. Buffers returned by
 * mat_resize_nearest and mat_mip_next are released with std::free. A mip chain is walked by
 * feeding each returned level back in until mat_mip_next returns null. The table tests pin exact
 * sizes and byte values, including the truncation of every average.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "render/mat.h"
#include "render/mat_mip.h"

namespace {

// Lists the size of each level after the first that mat_mip_next builds from a w by h three-byte
// image, stopping when it returns null; level 0 is not listed, so a 1x1 image gives an empty list.
std::vector<std::pair<uint32_t, uint32_t>> chain_sizes(uint32_t w, uint32_t h) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // Every byte is 7 only so the input has defined contents; the sizes do not depend on the
    // values.
    std::vector<uint8_t> level(static_cast<size_t>(w) * h * 3, 7);
    const uint8_t* p = level.data();
    uint8_t* owned = nullptr;
    for (;;) {
        uint32_t nw = 0, nh = 0;
        uint8_t* next = mat_mip_next(p, w, h, 3, &nw, &nh);
        // The previous level is freed only after the next one has been built from it. On the first
        // pass owned is null and std::free does nothing; on the last pass this frees the final
        // level just before the break.
        std::free(owned);
        if (!next) break;
        sizes.push_back({nw, nh});
        owned = next;
        p = next;
        w = nw;
        h = nh;
    }
    return sizes;
}

using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;

}  // namespace

// Expected values are the largest power of two not above size, raised to at least 32 and lowered
// to cap and to 4096. For example, 300 gives 256 because 256 <= 300 < 512, and 960 with cap 256
// gives 256; the floor of 32 wins even with cap 0.
TEST(TextureHelpers, PotSizeTable) {
    struct {
        uint32_t size, cap, want;
    } cases[] = {{10, 256, 32},
                 {300, 4096, 256},
                 {4095, 4096, 2048},
                 {5000, 4096, 4096},
                 {960, 256, 256},
                 {0, 4096, 32},
                 {0, 0, 32},
                 {31, 4096, 32},
                 {63, 4096, 32},
                 {64, 4096, 64},
                 {127, 4096, 64},
                 {128, 4096, 128},
                 {511, 4096, 256},
                 {1023, 4096, 512},
                 {1024, 4096, 1024},
                 {2047, 4096, 1024},
                 {2048, 4096, 2048},
                 {4096, 4096, 4096},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, 4096},
                 {600, 256, 256},
                 {16, 4096, 32},
                 {200, 4096, 128}};
    for (const auto& c : cases) EXPECT_EQ(mat_pot_size(c.size, c.cap), c.want) << c.size << " cap " << c.cap;
}

TEST(TextureHelpers, ResizeNearestPicksTruncatedSourcePixels) {
    // 3x3 to 4x4: columns and rows 0, 0, 1, 2.
    std::vector<uint8_t> src(3 * 3 * 2);
    // Each pixel stores its own column in byte 0 and its row in byte 1, so the output bytes name
    // the source pixel that was picked.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            src[(y * 3 + x) * 2] = static_cast<uint8_t>(x);
            src[(y * 3 + x) * 2 + 1] = static_cast<uint8_t>(y);
        }
    uint8_t* out = mat_resize_nearest(src.data(), 3, 3, 2, 4, 4);
    ASSERT_NE(out, nullptr);
    // The source index is trunc(d * 3 / 4) for destination index d: 1 gives 0.75 and so 0, and 3
    // gives 2.25 and so 2.
    const int map[4] = {0, 0, 1, 2};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out[(y * 4 + x) * 2], map[x]) << x << "," << y;
            EXPECT_EQ(out[(y * 4 + x) * 2 + 1], map[y]) << x << "," << y;
        }
    std::free(out);

    // Shrinking 300x200 to 256x128 (one byte per pixel holding the source
    // column modulo 256 and the row).
    std::vector<uint8_t> big(300 * 200 * 4);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = &big[(y * 300 + x) * 4];
            // A column reaches 299, past one byte, so it is split into a low byte and a high byte
            // and rebuilt in the check.
            p[0] = static_cast<uint8_t>(x & 0xFF);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(y);
            p[3] = 255;
        }
    out = mat_resize_nearest(big.data(), 300, 200, 4, 256, 128);
    ASSERT_NE(out, nullptr);
    // Expected source coordinates use these single-precision scales, 1.171875 across and 1.5625
    // down. For x 255 that is 298.83, truncated to column 298; for y 126 it is 196.875, row 196.
    float sx = 300.0f * (1.0f / 256.0f), sy = 200.0f * (1.0f / 128.0f);
    // Only every ninth row and every fifth column are sampled, and the loops still reach row 126
    // and column 255.
    for (uint32_t y = 0; y < 128; y += 9)
        for (uint32_t x = 0; x < 256; x += 5) {
            uint32_t wx = static_cast<uint32_t>(static_cast<float>(x) * sx);
            uint32_t wy = static_cast<uint32_t>(static_cast<float>(y) * sy);
            const uint8_t* p = &out[(y * 256 + x) * 4];
            EXPECT_EQ(p[0] | (p[1] << 8), static_cast<int>(wx));
            EXPECT_EQ(p[2], static_cast<int>(wy));
            EXPECT_EQ(p[3], 255);
        }
    std::free(out);
}

// A zero target width or height still yields a non-null buffer, which the caller must free; no
// pixel contents are checked.
TEST(TextureHelpers, ResizeToAZeroSideReturnsABufferUnfilled) {
    uint8_t src[3] = {1, 2, 3};
    uint8_t* out = mat_resize_nearest(src, 1, 1, 3, 0, 32);
    EXPECT_NE(out, nullptr);
    std::free(out);
    out = mat_resize_nearest(src, 1, 1, 3, 32, 0);
    EXPECT_NE(out, nullptr);
    std::free(out);
}

// Each step halves both sides with truncation but holds a side at 1 once it gets there, and the
// chain ends at 1x1. So 256x64 reaches 4x1 and then only the width keeps halving, while 5x3 goes
// to 2x1 and then 1x1.
TEST(TextureHelpers, MipChainSizes) {
    EXPECT_EQ(chain_sizes(256, 256), (Sizes{{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}));
    EXPECT_EQ(chain_sizes(256, 64), (Sizes{{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}));
    EXPECT_EQ(chain_sizes(64, 256), (Sizes{{32, 128}, {16, 64}, {8, 32}, {4, 16}, {2, 8}, {1, 4}, {1, 2}, {1, 1}}));
    EXPECT_EQ(chain_sizes(1, 1), Sizes{});
    EXPECT_EQ(chain_sizes(1, 8), (Sizes{{1, 4}, {1, 2}, {1, 1}}));
    EXPECT_EQ(chain_sizes(2, 1), (Sizes{{1, 1}}));
    EXPECT_EQ(chain_sizes(5, 3), (Sizes{{2, 1}, {1, 1}}));
    EXPECT_EQ(chain_sizes(7, 7), (Sizes{{3, 3}, {1, 1}}));
}

TEST(TextureHelpers, MipFilterTable) {
    struct Case {
        const char* name;
        uint32_t w, h;
        int32_t bpp;
        std::vector<uint8_t> in;
        uint32_t nw, nh;
        std::vector<uint8_t> out;
    };
    std::vector<Case> cases;
    // 2x2 to 1x1: the top two pixels only.
    cases.push_back({"2x2 rgb", 2, 2, 3, {10, 20, 30, 20, 40, 61, 100, 100, 100, 200, 200, 200}, 1, 1, {15, 30, 45}});
    // 4x4 box of 0..15, truncated.
    std::vector<uint8_t> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[i] = static_cast<uint8_t>(i);
    // Each output is the truncated mean of a 2x2 block: the top-left block 0, 1, 4, 5 sums to 10,
    // giving 2, and the block 10, 11, 14, 15 sums to 50, giving 12.
    cases.push_back({"4x4 box", 4, 4, 1, ramp, 2, 2, {2, 4, 10, 12}});
    // 2x8 to 1x4: the two pixels of each of rows 0-3.
    std::vector<uint8_t> tall(16);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 2; ++x) tall[y * 2 + x] = static_cast<uint8_t>(y * 10 + x * 3);
    // Row 0 holds 0 and 3, whose mean of 1.5 truncates to 1; row 3 holds 30 and 33, giving 31.
    cases.push_back({"2x8", 2, 8, 1, tall, 1, 4, {1, 11, 21, 31}});
    // 1x8 to 1x4: rows 2i and 2i + 1.
    std::vector<uint8_t> column(8);
    for (int y = 0; y < 8; ++y) column[y] = static_cast<uint8_t>(y * 10);
    // Rows 0 and 1 hold 0 and 10, giving 5; rows 6 and 7 hold 60 and 70, giving 65.
    cases.push_back({"1x8", 1, 8, 1, column, 1, 4, {5, 25, 45, 65}});
    // 8x2 to 4x1: pairs along the first row.
    std::vector<uint8_t> wide(16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) wide[y * 8 + x] = static_cast<uint8_t>(x * 3 + y * 100);
    // The second row, raised by 100, never reaches the output; the first pair, 0 and 3, gives 1.
    cases.push_back({"8x2", 8, 2, 1, wide, 4, 1, {1, 7, 13, 19}});
    // Each of the two channels averages 255 and 0, and 127.5 truncates to 127.
    cases.push_back({"2x1 la", 2, 1, 2, {255, 0, 0, 255}, 1, 1, {127, 127}});
    cases.push_back(
        {"2x2 rgba", 2, 2, 4, {255, 255, 1, 0, 255, 0, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9}, 1, 1, {255, 127, 1, 1}});
    for (const Case& c : cases) {
        uint32_t nw = 0, nh = 0;
        uint8_t* out = mat_mip_next(c.in.data(), c.w, c.h, c.bpp, &nw, &nh);
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(nw, c.nw) << c.name;
        EXPECT_EQ(nh, c.nh) << c.name;
        // Only as many output bytes as the expected level holds are compared.
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.out.size()), c.out) << c.name;
        std::free(out);
    }
}

TEST(TextureHelpers, MipFilterRejectsBadArguments) {
    uint8_t px[64] = {};
    uint32_t w = 9, h = 9;
    // A bytes-per-pixel value outside 1 to 4 is refused with a null result.
    for (int32_t bpp : {0, 5, -1, 24}) EXPECT_EQ(mat_mip_next(px, 4, 4, bpp, &w, &h), nullptr) << bpp;
    // A 1x1 level has no next level.
    EXPECT_EQ(mat_mip_next(px, 1, 1, 3, &w, &h), nullptr);
    EXPECT_EQ(mat_mip_next(nullptr, 4, 4, 3, &w, &h), nullptr);
    EXPECT_EQ(mat_mip_next(px, 0, 4, 3, &w, &h), nullptr);
    // The width output still holds 9 after every refusal, so a refused call leaves it unwritten.
    EXPECT_EQ(w, 9u);
}

TEST(TextureHelpers, MipAlignmentTable) {
    struct {
        uint32_t w, h;
        bool pot;
        int32_t want;
    } cases[] = {{128, 32, true, 4}, {4, 4, true, 4}, {8, 2, true, 2}, {2, 8, true, 2},  {2, 2, true, 2},
                 {4, 1, true, 1},    {1, 4, true, 1}, {1, 1, true, 1}, {3, 3, false, 1}, {50, 40, false, 1}};
    // In these cases a power-of-two level expects its smaller side capped at 4: 8x2 gives 2 and
    // 128x32 gives 4. A level not flagged as a power of two expects 1.
    for (const auto& c : cases) EXPECT_EQ(mat_mip_alignment(c.w, c.h, c.pot), c.want) << c.w << "x" << c.h;
}
