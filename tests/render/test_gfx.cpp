/*
 * Tests for the gfx helpers: the letterbox viewport, the shared cosine table's build and free
 * cycle, texture format lookup and its fallback, and the glyph tables for single bytes and UTF-8
 * bytes. gfx_init builds the cosine table and gfx_shutdown frees it, as the format test checks.
 * The once-only unknown-format message is checked by rerunning this binary on a disabled child
 * test and searching its output.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "database/cosine.h"
#include "render/gfx.h"
#include "vt_test.h"

TEST(Gfx, LetterboxRows) {
    // The expected rectangles fit a 16:9 picture into a display of the given aspect, cutting
    // fractions off. For 1024x768 at 4:3 the height is 1024*9/16 = 576 and y = (768-576)/2 = 96.
    // An aspect just under 16:9 gives 1079 rows, not 1080.
    struct Case {
        uint16_t w, h;
        float aspect;
        ViewportRect want;
    } cases[] = {
        {1920, 1080, 1.7777778f, {0, 0, 1920, 1080}},
        {1920, 1080, std::nextafter(16.0f / 9.0f, 0.0f), {0, 0, 1920, 1079}},
        {1024, 768, 4.0f / 3.0f, {0, 96, 1024, 576}},
        {1280, 1024, 1.25f, {0, 152, 1280, 720}},
        {1920, 1200, 1.6f, {0, 60, 1920, 1080}},
        {2560, 1080, 2560.0f / 1080.0f, {320, 0, 1920, 1080}},
        {800, 600, 1.7777778f, {0, 0, 800, 600}},  // the display's shape, not the window's
        {1366, 768, 1366.0f / 768.0f, {0, 0, 1365, 768}},
        {1366, 768, 1.7777778f, {0, 0, 1366, 768}},
        {1366, 768, 4.0f / 3.0f, {0, 96, 1366, 576}},
    };
    for (const Case& c : cases) {
        // Every field starts at 9, so each one must be written by gfx_letterbox.
        ViewportRect r{9, 9, 9, 9};
        gfx_letterbox(c.w, c.h, c.aspect, &r);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(r.width, c.want.width) << c.w << "x" << c.h << " @" << c.aspect;
        EXPECT_EQ(r.height, c.want.height) << c.w << "x" << c.h << " @" << c.aspect;
    }
}

TEST(Gfx, LetterboxOfNonFiniteAspectIsDefined) {
    // Not-a-number takes the wide branch; the width converts to 0.
    ViewportRect r{};
    // With width 0 the box is centred: x = (640-0)/2 = 320.
    gfx_letterbox(640, 480, std::nanf(""), &r);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.x, 320);
    // A huge finite aspect also shrinks the width to 0.
    gfx_letterbox(640, 480, 1e30f, &r);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 480);
}

TEST(Gfx, CosineTableEntries) {
    // Freeing first means the build below really allocates, whatever earlier tests left behind.
    cosine_free_table();
    ASSERT_EQ(cosine_table, nullptr);
    cosine_build_table();
    ASSERT_NE(cosine_table, nullptr);
    float* first = cosine_table;
    // A second build keeps the same table instead of making a new one.
    cosine_build_table();
    EXPECT_EQ(cosine_table, first);

    EXPECT_EQ(cosine_table[0], 1.0f);
    EXPECT_EQ(cosine_table[2048], -1.0f);
    EXPECT_EQ(cosine_table[4096], 1.0f);
    // Entry 1024 is a quarter turn. Float rounding of the angle leaves a small positive value, not
    // 0.
    EXPECT_NE(cosine_table[1024], 0.0f);
    EXPECT_GT(cosine_table[1024], 1.0e-9f);
    EXPECT_LT(cosine_table[1024], 3.0e-9f);
    // Each entry must match, bit for bit, the float index times the step, taken through double cos
    // and rounded to float. memcmp also tells -0 from 0. The loop shows the table holds at least
    // 8192 entries.
    for (int i = 1; i < 8192; ++i) {
        float want = static_cast<float>(std::cos(static_cast<double>(static_cast<float>(i)) * 0.0015339807861328126));
        ASSERT_EQ(std::memcmp(&cosine_table[i], &want, sizeof want), 0) << "entry " << i;
    }
    cosine_free_table();
    EXPECT_EQ(cosine_table, nullptr);
    // Freeing an already freed table is allowed and keeps it null.
    cosine_free_table();
    EXPECT_EQ(cosine_table, nullptr);
}

TEST(Gfx, TextureFormatsAndOutOfRangeIndex) {
    gfx_init();
    const uint32_t want[8] = {GL_RGB,
                              GL_RGBA,
                              GL_LUMINANCE,
                              GL_LUMINANCE_ALPHA,
                              GL_COMPRESSED_RGB,
                              GL_COMPRESSED_RGBA,
                              GL_COMPRESSED_LUMINANCE,
                              GL_COMPRESSED_LUMINANCE_ALPHA};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(gfx_texture_formats[i], want[i]) << i;
        EXPECT_EQ(gfx_texture_format(static_cast<uint8_t>(i)), want[i]) << i;
    }
    // Any index past the eight known formats falls back to GL_RGB.
    for (int i : {8, 9, 100, 255}) EXPECT_EQ(gfx_texture_format(static_cast<uint8_t>(i)), uint32_t(GL_RGB)) << i;
    EXPECT_NE(cosine_table, nullptr);
    gfx_shutdown();
    EXPECT_EQ(cosine_table, nullptr);
}

TEST(Gfx, GlyphIndexTable) {
    struct Case {
        uint8_t byte, glyph;
    } cases[] = {
        {'A', 1},   {'a', 0},    {'B', 5},    {'b', 4},    {'D', 9},    {'E', 11},   {'F', 15},   {'P', 43},
        {'R', 47},  {'S', 51},   {'V', 63},   {'Z', 71},   {'z', 70},   {'o', 34},   {'p', 42},   {'?', 72},
        {'!', 73},  {'0', 74},   {'9', 83},   {'&', 84},   {'/', 85},   {' ', 86},   {0xC3, 100}, {0xC5, 100},
        {'-', 101}, {0xFF, 101}, {0x1F, 101}, {0x00, 101}, {0xC4, 101}, {0xC6, 101}, {'@', 101},  {'[', 101},
        {'`', 101}, {'{', 101},  {0x7F, 101}, {0xC2, 101},
    };
    // Lead bytes 0xC3 and 0xC5 give 100. Other lead bytes, unlisted punctuation and control bytes
    // give 101.
    for (const Case& c : cases) EXPECT_EQ(glyph_index(c.byte), c.glyph) << "byte " << int(c.byte);
    // Every letter: capital one above its lower case, all within 0..71.
    for (int c = 0; c < 26; ++c) {
        EXPECT_EQ(glyph_index(static_cast<uint8_t>('A' + c)), glyph_index(static_cast<uint8_t>('a' + c)) + 1);
        EXPECT_LT(glyph_index(static_cast<uint8_t>('A' + c)), 72);
    }
}

TEST(Gfx, GlyphIndexUtf8Table) {
    struct Case {
        uint8_t byte, glyph;
    } cases[] = {
        {0x81, 3},  {0x89, 13}, {0x8D, 23}, {0x90, 41}, {0x91, 40}, {0x93, 37}, {0x96, 39},
        {0x98, 49}, {0x99, 48}, {0x9A, 57}, {0x9C, 59}, {0xA1, 2},  {0xA9, 12}, {0xAD, 22},
        {0xB0, 61}, {0xB1, 60}, {0xB3, 36}, {0xB6, 38}, {0xBA, 56}, {0xBC, 58},
    };
    int listed = 0;
    for (const Case& c : cases) {
        // Only the listed continuation bytes have glyphs. Every other byte gives 101.
        EXPECT_EQ(glyph_index_utf8(c.byte), c.glyph) << "byte " << int(c.byte);
        ++listed;
    }
    int others = 0;
    for (int b = 0; b < 256; ++b) {
        bool in_list = false;
        for (const Case& c : cases) in_list |= c.byte == b;
        if (!in_list) {
            EXPECT_EQ(glyph_index_utf8(static_cast<uint8_t>(b)), 101) << "byte " << b;
            ++others;
        }
    }
    // This sum reaches 256 only when the listed bytes are all distinct.
    EXPECT_EQ(listed + others, 256);
    EXPECT_EQ(glyph_index_utf8(0x80), 101);
    EXPECT_EQ(glyph_index_utf8(0xBD), 101);
}

TEST(Gfx, DISABLED_ChildUnknownFormats) {
    gfx_init();
    // DISABLED_ keeps this out of normal runs. It runs only as the child started below. Format 8
    // is asked twice, and 200 and 255 are asked too.
    for (int i : {8, 200, 8, 255}) EXPECT_EQ(gfx_texture_format(static_cast<uint8_t>(i)), uint32_t(GL_RGB));
    gfx_shutdown();
}

TEST(Gfx, UnknownTextureFormatIsLoggedOnce) {
    std::string output;
    // A fresh process starts with no format logged yet.
    ASSERT_EQ(0, vt_test_rerun_self("Gfx.DISABLED_ChildUnknownFormats", {}, &output)) << output;
    const std::string line = "Texture format 8 is unknown, using RGB.";
    size_t first = output.find(line);
    ASSERT_NE(first, std::string::npos) << output;
    // No second "is unknown" line appears after the first one. This holds for the repeated 8 and
    // for 200 and 255 as well, so the message appears once in all.
    EXPECT_EQ(output.find("is unknown", first + line.size()), std::string::npos) << output;
}
