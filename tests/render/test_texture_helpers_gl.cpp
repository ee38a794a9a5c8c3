/*
 * Compares what mat_upload_mipmaps stores in the bound GL texture with the chain mat_mip_next
 * builds on the CPU, reading each level back with glGetTexImage. check_chain uploads level 0
 * itself and lets mat_upload_mipmaps add the other levels. It then rebuilds the chain level by
 * level and checks each level's size and bytes. It also checks that no extra level exists, that
 * the unpack alignment ends at 4 and that the caller's pixels are unchanged. Each test opens a
 * small GL context before its first GL call and closes it at the end.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <vector>

#include "render/mat.h"
#include "render/mat_mip.h"
#include "vt_test.h"

namespace {

// Fills w * h * bpp bytes from a linear congruential sequence started at seed, keeping the top
// byte of each state, so a given seed always gives the same image.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h, int bpp, uint32_t seed) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * bpp);
    uint32_t s = seed;
    for (auto& b : v) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    return v;
}

// Maps 1 to 4 bytes per pixel to the GL client format; callers pass only values in that range,
// since any other value indexes past the table.
GLenum format_of(int bpp) {
    const GLenum f[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    return f[bpp - 1];
}

GLint level_size(int level, GLenum which) {
    // Stays -1 if the query writes nothing. For an undefined level GL reports a width of 0, which
    // the tests use to detect a missing level.
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &v);
    return v;
}

std::vector<uint8_t> read_level(int level, uint32_t w, uint32_t h, int bpp) {
    // Sixteen spare bytes of 0xEE lie past the expected level, so a read-back larger than expected
    // lands in them rather than past the vector; they are cut off before the compare.
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * bpp + 16, 0xEE);
    // Pack alignment 1 keeps rows tightly packed for widths such as 5 pixels at 3 bytes, 15 bytes
    // a row. It is put back to the GL initial value of 4 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format_of(bpp), GL_UNSIGNED_BYTE, v.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    v.resize(static_cast<size_t>(w) * h * bpp);
    return v;
}

GLint unpack_alignment() {
    GLint a = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &a);
    return a;
}

// Uploads level 0, then the chain; checks every level against the CPU chain.
void check_chain(uint32_t w, uint32_t h, int bpp, GLint internal_format) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " bpp " << bpp);
    // The seed differs per case: 5x5 at 3 bytes gives 5 * 31 + 5 * 7 + 3, which is 193.
    std::vector<uint8_t> px = pattern(w, h, bpp, w * 31 + h * 7 + bpp);
    std::vector<uint8_t> copy = px;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Level 0 is uploaded with packed rows, then the alignment is reset to 4, so the check below
    // shows whether mat_upload_mipmaps leaves it there.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, w, h, 0, format_of(bpp), GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    mat_upload_mipmaps(w, h, px.data(), bpp, internal_format);
    EXPECT_EQ(unpack_alignment(), 4);
    EXPECT_EQ(px, copy);  // the caller's pixels are untouched

    std::vector<uint8_t> level = px;
    uint32_t lw = w, lh = h;
    int n = 0;
    for (;;) {
        uint32_t nw = 0, nh = 0;
        uint8_t* next = mat_mip_next(level.data(), lw, lh, bpp, &nw, &nh);
        if (!next) break;
        ++n;
        level.assign(next, next + static_cast<size_t>(nw) * nh * bpp);
        std::free(next);
        lw = nw;
        lh = nh;
        // Sizes are asserted before reading, because read_level sizes its buffer from the expected
        // level with only 16 spare bytes.
        ASSERT_EQ(level_size(n, GL_TEXTURE_WIDTH), static_cast<GLint>(lw)) << "level " << n;
        ASSERT_EQ(level_size(n, GL_TEXTURE_HEIGHT), static_cast<GLint>(lh)) << "level " << n;
        EXPECT_EQ(read_level(n, lw, lh, bpp), level) << "level " << n;
    }
    // The level after the last one must have width 0, so no extra level was uploaded; for a 1x1
    // image n stays 0 and level 1 must be absent.
    EXPECT_EQ(level_size(n + 1, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &tex);
}

}  // namespace

TEST(TextureHelpersGl, MipChainsReadBackLevelByLevel) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    struct {
        uint32_t w, h;
        int bpp;
        GLint internal;
    } cases[] = {
        {256, 256, 3, GL_RGB},
        {256, 64, 3, GL_RGB},
        {64, 256, 3, GL_RGB},
        {1, 8, 3, GL_RGB},
        {8, 1, 3, GL_RGB},
        {1, 1, 3, GL_RGB},
        {2, 1, 4, GL_RGBA},
        {32, 2, 1, GL_LUMINANCE},
        {2, 32, 2, GL_LUMINANCE_ALPHA},
        {16, 16, 4, GL_RGBA},
        // Sides that are not powers of two: packed rows of any length.
        {5, 5, 3, GL_RGB},
        {7, 3, 3, GL_RGB},
        {37, 21, 1, GL_LUMINANCE},
        {3, 17, 2, GL_LUMINANCE_ALPHA},
        {1, 9, 3, GL_RGB},
    };
    // The non-power-of-two cases, such as 37x21 at one byte a pixel, have row lengths that no
    // alignment above 1 divides, so packed rows matter.
    for (const auto& c : cases) check_chain(c.w, c.h, c.bpp, c.internal);
    vt_test_gl_close(&gl);
}

TEST(TextureHelpersGl, TopLevelOfSquareChainIsAverageOfTopPixels) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    std::vector<uint8_t> px = pattern(4, 4, 3, 99);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Uploads with the unpack alignment left at 4; a 4x4 RGB row is 12 bytes, a multiple of 4, so
    // no row padding arises.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    mat_upload_mipmaps(4, 4, px.data(), 3, GL_RGB);
    std::vector<uint8_t> l1 = read_level(1, 2, 2, 3);
    std::vector<uint8_t> l2 = read_level(2, 1, 1, 3);
    for (int ch = 0; ch < 3; ++ch) {
        // Bytes 0, 3, 12 and 15 start pixels (0,0), (1,0), (0,1) and (1,1) of an RGB image with
        // 12-byte rows, so this is the truncated mean of the top-left 2x2 block.
        int box = (px[ch] + px[3 + ch] + px[12 + ch] + px[15 + ch]) >> 2;
        EXPECT_EQ(l1[ch], box);
        // Level 2 comes from only the top row of the 2x2 level 1, that is, its pixels at bytes 0
        // and 3.
        EXPECT_EQ(l2[ch], (l1[ch] + l1[3 + ch]) >> 1);
    }
    glDeleteTextures(1, &tex);
    vt_test_gl_close(&gl);
}

TEST(TextureHelpersGl, BadBytesPerPixelUploadsNothingAndRestoresAlignment) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    std::vector<uint8_t> px = pattern(8, 8, 4, 5);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    // Each refused value runs with the alignment first set to 1, so the restore to 4 is checked
    // even when nothing is uploaded.
    for (int32_t bpp : {0, 5, -3, 1000000}) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        mat_upload_mipmaps(8, 8, px.data(), bpp, GL_RGB);
        EXPECT_EQ(unpack_alignment(), 4) << bpp;
        EXPECT_EQ(level_size(1, GL_TEXTURE_WIDTH), 0) << bpp;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // A null pixel pointer is refused the same way, this time starting from alignment 2.
    mat_upload_mipmaps(8, 8, nullptr, 3, GL_RGB);
    EXPECT_EQ(unpack_alignment(), 4);
    EXPECT_EQ(level_size(1, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &tex);
    vt_test_gl_close(&gl);
}
