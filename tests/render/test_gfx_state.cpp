/*
 * Checks the GL state that gfx_default_state, gfx_letterbox and fbo_attach/fbo_unbind leave in a
 * real context opened by vt_test_gl_open. Each test opens a context, seeds state where needed,
 * calls the function, then reads state or pixels back and closes the context. The two
 * default-state tests seed flat shading, a grey ambient and back/emission colour material so that
 * both outcomes can be seen: with flags 0, 0 these are reset, and with 1, 1 they survive. The
 * checks in expect_common_state hold in both cases.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "render/gfx.h"
#include "render/mat.h"
#include "vt_test.h"

namespace {

// These checks hold for both flag settings of gfx_default_state: scissor, depth and blend are on,
// the depth test is LEQUAL, and the viewport and scissor box both equal r, so both drawing and
// clears are clipped to the rectangle.
void expect_common_state(const ViewportRect& r) {
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint v[4] = {};
    glGetIntegerv(GL_DEPTH_FUNC, v);
    EXPECT_EQ(v[0], GL_LEQUAL);
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], r.x);
    EXPECT_EQ(v[1], r.y);
    EXPECT_EQ(v[2], r.width);
    EXPECT_EQ(v[3], r.height);
    glGetIntegerv(GL_SCISSOR_BOX, v);
    EXPECT_EQ(v[0], r.x);
    EXPECT_EQ(v[1], r.y);
    EXPECT_EQ(v[2], r.width);
    EXPECT_EQ(v[3], r.height);
    glGetIntegerv(GL_TEXTURE_COMPRESSION_HINT, v);
    EXPECT_EQ(v[0], GL_NICEST);
    EXPECT_EQ(mat_identity[0], 1.0f);
    EXPECT_EQ(mat_projection[15], 1.0f);
}

}  // namespace

TEST(GfxState, FixedFunctionDefaults) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 64, 48));
    // Start from values that the default state must overwrite.
    glShadeModel(GL_FLAT);
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
    glColorMaterial(GL_BACK, GL_EMISSION);
    ViewportRect r{0, 6, 64, 36};
    // r is smaller than the 64x48 window and starts 6 rows up, so the viewport check can't pass
    // just by matching the window's own size.
    gfx_default_state(0, 0, &r);
    expect_common_state(r);
    GLint v[4] = {};
    glGetIntegerv(GL_SHADE_MODEL, v);
    EXPECT_EQ(v[0], GL_SMOOTH);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    GLfloat ambient[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0], 0.0f);
    EXPECT_EQ(ambient[1], 0.0f);
    EXPECT_EQ(ambient[2], 0.0f);
    // Only the colour part is zeroed; alpha ends at 1.0, not the seeded 0.5.
    EXPECT_EQ(ambient[3], 1.0f);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, v);
    EXPECT_EQ(v[0], GL_FRONT);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, v);
    EXPECT_EQ(v[0], GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    vt_test_gl_close(&gl);
}

TEST(GfxState, GlslPathLeavesFixedFunctionStateAlone) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 64, 48));
    glShadeModel(GL_FLAT);
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
    glColorMaterial(GL_BACK, GL_EMISSION);
    ViewportRect r{8, 0, 48, 48};
    // With both flags set, every seeded fixed-function value survives and colour material stays
    // off, while the common state is still applied.
    gfx_default_state(1, 1, &r);
    expect_common_state(r);
    GLint v[4] = {};
    glGetIntegerv(GL_SHADE_MODEL, v);
    EXPECT_EQ(v[0], GL_FLAT);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    GLfloat ambient[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0], 0.5f);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, v);
    EXPECT_EQ(v[0], GL_BACK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    vt_test_gl_close(&gl);
}

TEST(GfxState, LetterboxClearLeavesBarsBlack) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 256, 192));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ViewportRect r{};
    // For a 256x192 target the rectangle has y 24 and height 144, which leaves 24 rows below it (0
    // to 23) and 24 above it (168 to 191).
    gfx_letterbox(256, 192, 4.0f / 3.0f, &r);
    ASSERT_EQ(r.y, 24);
    ASSERT_EQ(r.height, 144);
    gfx_default_state(0, 0, &r);
    // The red clear reaches only rows 24 to 167, because gfx_default_state set the scissor box to
    // r; the bars keep the earlier black.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> px = vt_test_read_rgb(0, 0, 1, 192);
    for (int y = 0; y < 192; ++y) {
        bool inside = y >= 24 && y < 168;
        EXPECT_EQ(px[3 * y], inside ? 255 : 0) << "row " << y;
        EXPECT_EQ(px[3 * y + 1], 0) << "row " << y;
    }
    vt_test_gl_close(&gl);
}

TEST(GfxState, FramebufferAttachAndUnbind) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    ViewportRect r{0, 0, 32, 32};
    gfx_default_state(1, 1, &r);
    GLuint tex = 0, depth = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenRenderbuffersEXT(1, &depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 16, 16);
    fbo_attach(tex, depth, GL_TEXTURE_2D);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_NE(bound, 0);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    // The scissor and viewport from the 32x32 rect are replaced, so the clear fills the whole
    // 16x16 attachment.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 16, 16);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fbo_unbind();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    std::vector<uint8_t> img(16 * 16 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, img.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(img[0], 0);
    EXPECT_EQ(img[1], 255);
    // Texel 255 is the last of the 16x16 texels, and index 3*255+1 is its green byte.
    EXPECT_EQ(img[3 * 255 + 1], 255);
    vt_test_gl_close(&gl);
}
