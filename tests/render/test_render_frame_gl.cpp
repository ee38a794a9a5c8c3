// The frame renderer under GL: letterbox and clear colours, Bitmap targets on
// the framebuffer-object and copy paths, target sizes, cube faces, slots that
// name nothing, and the count that ends the demo.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_fixture.h"
#include "render/gfx.h"
#include "render/mat.h"
#include "render/render.h"
#include "vt_test.h"

namespace {

// Test window for render_frame: a GL context, full capabilities with the framebuffer-object and
// non-power-of-two flags set per test, and the letterbox viewport. width and height are the window
// size handed to render_frame, and a test may overwrite them after open to stand for a larger
// window.
struct Frame {
    VtGl gl = {};
    GlCaps caps = vt_test_full_caps();
    ViewportRect vp = {};
    uint16_t width, height;

    // A window of w x h, the letterbox for aspect, the default state, and
    // the whole window cleared to black.
    bool open(int w, int h, float aspect, uint8_t fbo = 1, uint8_t npot = 1) {
        // A failed open returns false before any renderer state is set up, so callers ASSERT on
        // it.
        if (!vt_test_gl_open(&gl, w, h)) return false;
        width = static_cast<uint16_t>(w);
        height = static_cast<uint16_t>(h);
        caps.fbo = fbo;
        caps.npot = npot;
        // The letterbox is computed from the window size and aspect; LetterboxBarsAndClearColour
        // pins one result: 1024 x 768 at 4:3 gives y 96 and height 576.
        gfx_letterbox(width, height, aspect, &vp);
        gfx_init();
        gfx_default_state(caps.fbo, 0, &vp);
        // render_state is global and outlives each test, so it is reset here; otherwise flags such
        // as RENDER_IN_BITMAP or a current_bitmap from an earlier case would carry into this one.
        render_state = RenderState{};
        // Scissoring is turned off only for this clear, so the bars outside the letterbox are
        // cleared to black too. It is turned back on afterwards because expect_window_state
        // requires it enabled after a frame.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        return true;
    }
    // Renderer objects are released while the context is still open, and only when a context
    // exists, so a failed open skips both calls.
    ~Frame() {
        if (gl.context) {
            gfx_shutdown();
            vt_test_gl_close(&gl);
        }
    }
    // The last argument 0 selects the non-GLSL path, on which the projection is loaded into GL.
    // The result is the count that EndOfDemoTable traces: clips drawn at this time, with 0 meaning
    // the demo is over.
    uint32_t draw(FrameDemo& d, uint32_t time) { return render_frame(d.demo, time, width, height, &vp, &caps, 0); }
};

// Starts at -1, so a query that writes nothing reads as no binding at all rather than as the
// window's 0.
GLint framebuffer_binding() {
    GLint v = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &v);
    return v;
}

// The state every frame must leave behind, even when a Bitmap was the last target: the letterbox
// viewport, scissoring on, the window framebuffer bound, and no Bitmap marked current.
void expect_window_state(const ViewportRect& vp) {
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], vp.x);
    EXPECT_EQ(v[1], vp.y);
    EXPECT_EQ(v[2], vp.width);
    EXPECT_EQ(v[3], vp.height);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(framebuffer_binding(), 0);
    EXPECT_EQ(render_state.flags & RENDER_IN_BITMAP, 0);
    EXPECT_EQ(render_state.current_bitmap, 0u);
}

// Leaves the texture bound to GL_TEXTURE_2D; ResizeTargetMakesEmptyStorage relies on that for its
// format and filter queries that follow.
void texture_size(GLuint texture, GLint* w, GLint* h) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
}

// Window rows (top to bottom) that are entirely (r, g, b).
bool rows_are(const std::vector<uint8_t>& rgb, int width, int height, int top, int bottom, int r, int g, int b) {
    for (int row = top; row <= bottom; ++row) {
        int y = height - 1 - row;
        // One line is width * 3 bytes; the offset is computed in long before being added to the
        // iterator.
        std::vector<uint8_t> line(rgb.begin() + static_cast<long>(y) * width * 3,
                                  rgb.begin() + static_cast<long>(y + 1) * width * 3);
        if (!ff_all_near(line, r, g, b)) return false;
    }
    return true;
}

}  // namespace

// The Light's 0.2, 0.4, 0.6 become 51, 102, 153 in bytes. The picture is rows 96 to 671 (96 + 576
// - 1), with black bars of 96 rows above and below.
TEST(RenderFrame, LetterboxBarsAndClearColour) {
    Frame f;
    ASSERT_TRUE(f.open(1024, 768, 4.0f / 3.0f));
    ASSERT_EQ(f.vp.y, 96);
    ASSERT_EQ(f.vp.height, 576);
    FrameDemo d;
    uint16_t light = d.add_light(0.2f, 0.4f, 0.6f);
    d.add_clip(0, 0, 100, d.add_scene(), TARGET_SCREEN, 0, light);
    EXPECT_EQ(f.draw(d, 50), 1u);
    std::vector<uint8_t> rgb = vt_test_read_rgb(0, 0, 1024, 768);
    EXPECT_TRUE(rows_are(rgb, 1024, 768, 0, 95, 0, 0, 0));
    EXPECT_TRUE(rows_are(rgb, 1024, 768, 96, 671, 51, 102, 153));
    EXPECT_TRUE(rows_are(rgb, 1024, 768, 672, 767, 0, 0, 0));
}

// The first window clip after a Bitmap clip clears the whole window; the
// next one only the letterbox.
TEST(RenderFrame, ScreenClipAfterBitmapClearsWholeWindow) {
    Frame f;
    ASSERT_TRUE(f.open(320, 240, 4.0f / 3.0f));
    FrameDemo d;
    uint16_t scene = d.add_scene();
    uint16_t bitmap = d.add_bitmap(32, 32);
    d.add_clip(0, 0, 100, scene, TARGET_BITMAP, bitmap, d.add_light(1, 0, 0));
    d.add_clip(1, 0, 100, scene, TARGET_SCREEN, 0, d.add_light(0, 1, 0));
    d.add_clip(2, 0, 100, scene, TARGET_SCREEN, 0, d.add_light(0, 0, 1));
    EXPECT_EQ(f.draw(d, 10), 3u);
    std::vector<uint8_t> rgb = vt_test_read_rgb(0, 0, 320, 240);
    // vp.y counts from the bottom, so the letterbox's top row, counted from the top, is height -
    // vp.y - vp.height.
    int top = f.height - f.vp.y - f.vp.height;
    // The green clip follows the Bitmap clip, so it clears the whole window and the bars stay
    // green. The blue clip that follows clears only inside the letterbox.
    EXPECT_TRUE(rows_are(rgb, 320, 240, 0, top - 1, 0, 255, 0));
    EXPECT_TRUE(rows_are(rgb, 320, 240, top, top + f.vp.height - 1, 0, 0, 255));
    EXPECT_TRUE(rows_are(rgb, 320, 240, top + f.vp.height, 239, 0, 255, 0));
    EXPECT_TRUE(
        ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, d.bitmap(bitmap)->texture, 32, 32), 255, 0, 0));
}

// A Bitmap cleared on track 0 and left for the window on track 1, through
// the framebuffer object and through the copy path.
TEST(RenderFrame, BitmapTargetOnBothPaths) {
    // fbo 0 runs the copy path and fbo 1 the framebuffer-object path; each pass opens a fresh
    // window and demo.
    for (uint8_t fbo = 0; fbo <= 1; ++fbo) {
        SCOPED_TRACE(fbo ? "framebuffer object" : "copy path");
        Frame f;
        ASSERT_TRUE(f.open(320, 180, 16.0f / 9.0f, fbo));
        FrameDemo d;
        uint16_t scene = d.add_scene();
        uint16_t bitmap = d.add_bitmap(64, 64, 2);
        d.add_clip(0, 0, 100, scene, TARGET_BITMAP, bitmap, d.add_light(1, 0, 0));
        d.add_clip(1, 0, 100, scene, TARGET_SCREEN, 0, d.add_light(0, 0, 1));
        EXPECT_EQ(f.draw(d, 0), 2u);
        Bitmap* b = d.bitmap(bitmap);
        EXPECT_TRUE(ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, b->texture, 64, 64), 255, 0, 0));
        EXPECT_TRUE(ff_all_near(vt_test_read_rgb(0, 0, 320, 180), 0, 0, 255));
        EXPECT_EQ(b->texture_filter, 1);
        GLint min = 0;
        glBindTexture(GL_TEXTURE_2D, b->texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(min, GL_LINEAR);
        // A depth renderbuffer exists only on the framebuffer-object path.
        EXPECT_EQ(b->depth_buffer != 0, fbo == 1);
        expect_window_state(f.vp);
    }
}

// A Bitmap still current when the frame ends is left: the next frame's
// window clip draws on the window, and on the copy path the picture reaches
// the texture.
TEST(RenderFrame, BitmapLeftCurrentAtFrameEnd) {
    for (uint8_t fbo = 0; fbo <= 1; ++fbo) {
        SCOPED_TRACE(fbo ? "framebuffer object" : "copy path");
        Frame f;
        ASSERT_TRUE(f.open(160, 90, 16.0f / 9.0f, fbo));
        FrameDemo d;
        uint16_t scene = d.add_scene();
        uint16_t bitmap = d.add_bitmap(32, 32);
        d.add_clip(0, 0, 100, scene, TARGET_BITMAP, bitmap, d.add_light(0, 1, 0));
        d.add_clip(0, 0, 100, scene, TARGET_SCREEN, 0, d.add_light(1, 0, 0));
        // Both clips sit on track 0, covering 0 to 100 and then 100 to 200, so time 50 draws only
        // the Bitmap clip. The window state must still be restored when the frame ends.
        EXPECT_EQ(f.draw(d, 50), 1u);
        expect_window_state(f.vp);
        GLuint texture = d.bitmap(bitmap)->texture;
        EXPECT_TRUE(ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, texture, 32, 32), 0, 255, 0));
        EXPECT_EQ(f.draw(d, 150), 1u);
        EXPECT_TRUE(ff_all_near(vt_test_read_rgb(0, 0, 160, 90), 255, 0, 0));
        // Unchanged green shows that the second frame's window clip did not draw into the Bitmap
        // that was left current.
        EXPECT_TRUE(ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, texture, 32, 32), 0, 255, 0));
    }
}

// One row per case: capability flags, the window size render_frame is told, the clip's target
// type, the Bitmap's loaded size, and the texture size expected after drawing.
struct SizeCase {
    uint8_t fbo, npot;
    uint16_t window_w, window_h;
    uint8_t type;
    int bitmap_w, bitmap_h;
    int want_w, want_h;
};

// Half-window targets and Bitmaps larger than the window on the copy path.
TEST(RenderFrame, TargetSizes) {
    // Half-window targets with npot set are the window halved (1366 x 768 gives 683 x 384). The
    // other rows pin the sizes given without npot and for Bitmaps larger than the window.
    const SizeCase cases[] = {
        {1, 1, 1920, 1080, TARGET_HALF_BITMAP, 64, 64, 960, 540},
        {1, 0, 1920, 1080, TARGET_HALF_BITMAP, 64, 64, 256, 256},
        {0, 1, 1920, 1080, TARGET_HALF_BITMAP, 64, 64, 960, 540},
        {0, 0, 1920, 1080, TARGET_HALF_BITMAP, 64, 64, 256, 256},
        {1, 1, 1366, 768, TARGET_HALF_BITMAP, 64, 64, 683, 384},
        {1, 0, 640, 360, TARGET_HALF_BITMAP, 64, 64, 256, 128},
        {0, 1, 640, 480, TARGET_BITMAP, 512, 512, 640, 480},
        {0, 0, 640, 480, TARGET_BITMAP, 512, 512, 256, 256},
        {1, 0, 640, 480, TARGET_BITMAP, 512, 512, 512, 512},
        {0, 0, 640, 480, TARGET_BITMAP, 256, 128, 256, 128},
        {1, 1, 640, 480, TARGET_SIX_VIEWS, 512, 256, 512, 256},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fbo " << int(c.fbo) << " npot " << int(c.npot) << " window " << c.window_w
                                        << "x" << c.window_h << " type " << int(c.type));
        Frame f;
        // The real window is only 64 x 64. The sizes in the case reach the renderer through width
        // and height alone, so no 1920 x 1080 surface is needed.
        ASSERT_TRUE(f.open(64, 64, 1.0f, c.fbo, c.npot));
        f.width = c.window_w;
        f.height = c.window_h;
        FrameDemo d;
        uint16_t bitmap = d.add_bitmap(c.bitmap_w, c.bitmap_h);
        d.add_clip(0, 0, 200, d.add_scene(), c.type, bitmap, d.add_light(1, 1, 0));
        EXPECT_EQ(f.draw(d, 0), 1u);
        Bitmap* b = d.bitmap(bitmap);
        GLint w = 0, h = 0;
        texture_size(b->texture, &w, &h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
        EXPECT_EQ(b->width, c.want_w);
        EXPECT_EQ(b->height, c.want_h);
        // No pixel copy is kept after the target is sized.
        EXPECT_EQ(b->pixels, nullptr);
        if (c.fbo) {
            ASSERT_NE(b->depth_buffer, 0u);
            glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, b->depth_buffer);
            GLint rw = 0, rh = 0;
            glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &rw);
            glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &rh);
            EXPECT_EQ(rw, c.want_w);
            EXPECT_EQ(rh, c.want_h);
            if (c.want_w <= 1024) {
                EXPECT_TRUE(ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, b->texture, w, h), 255, 255, 0));
            }
        }
        // Drawn again, the target keeps its texture.
        GLuint texture = b->texture;
        // Time 100 is still inside the 200-long clip, so the same target is drawn again.
        EXPECT_EQ(f.draw(d, 100), 1u);
        EXPECT_EQ(b->texture, texture);
    }
}

// render_resize_target gives empty RGB storage and drops kept pixels.
TEST(RenderFrame, ResizeTargetMakesEmptyStorage) {
    Frame f;
    ASSERT_TRUE(f.open(64, 64, 1.0f));
    FrameDemo d;
    Bitmap* b = d.bitmap(d.add_bitmap(8, 8, 2));
    // Pixels are allocated and the format set to 5 so the checks can show both are replaced: the
    // pixels dropped, and the storage RGB with 3 components.
    b->pixels = static_cast<uint8_t*>(std::malloc(8 * 8 * 3));
    b->texture_format = 5;
    // With RENDER_FBO set, the resize also makes a depth renderbuffer, checked below.
    render_state.flags = RENDER_FBO;
    // With unpack alignment 4, a 683-wide RGB row is 2049 bytes, not a multiple of 4; the call
    // must still leave no GL error.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    render_resize_target(683, 5, b);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_EQ(b->width, 683);
    EXPECT_EQ(b->height, 5);
    EXPECT_EQ(b->components, 3);
    EXPECT_EQ(b->texture_filter, 1);
    EXPECT_NE(b->depth_buffer, 0u);
    GLint w = 0, h = 0, format = 0, min = 0;
    texture_size(b->texture, &w, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(w, 683);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(format, GL_RGB);
    EXPECT_EQ(min, GL_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every face of a cube-map target is cleared to the clip's colour.
TEST(RenderFrame, CubeFacesClearedOnBothPaths) {
    for (uint8_t fbo = 0; fbo <= 1; ++fbo) {
        SCOPED_TRACE(fbo ? "framebuffer object" : "copy path");
        Frame f;
        ASSERT_TRUE(f.open(64, 64, 1.0f, fbo));
        FrameDemo d;
        uint16_t cube = d.add_cubemap(32);
        d.add_clip(0, 0, 100, d.add_scene(), TARGET_CUBEMAP, cube, d.add_light(0, 1, 1));
        EXPECT_EQ(f.draw(d, 0), 1u);
        Cubemap* k = d.cubemap(cube);
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE(face);
            // The six cube face targets are consecutive enums, so POSITIVE_X + face walks through
            // them all.
            EXPECT_TRUE(ff_all_near(
                ff_texture_rgb(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, k->texture, 32, 32), 0, 255,
                255));
        }
        // As with Bitmaps, the depth buffer exists only on the framebuffer-object path.
        EXPECT_EQ(k->depth_buffer != 0, fbo == 1);
        expect_window_state(f.vp);
    }
}

// Clips without a size draw nothing and keep the current target; slots that
// name nothing read as their defaults.
TEST(RenderFrame, SizelessClipsKeepTheTarget) {
    for (uint8_t fbo = 0; fbo <= 1; ++fbo) {
        SCOPED_TRACE(fbo ? "framebuffer object" : "copy path");
        Frame f;
        ASSERT_TRUE(f.open(64, 64, 1.0f, fbo));
        FrameDemo d;
        uint16_t scene = d.add_scene();
        uint16_t bitmap = d.add_bitmap(32, 32);
        d.add_clip(0, 0, 100, scene, TARGET_BITMAP, bitmap, d.add_light(0, 1, 0));
        d.add_clip(1, 0, 100, scene, TARGET_CUBEMAP, 0, d.add_light(1, 0, 0));
        d.add_clip(2, 0, 100, scene, TARGET_CUBEMAP, 9, d.add_light(1, 0, 0));
        // After the two Cubemap clips whose slots name nothing and this one, the type-4 clip draws
        // into the Bitmap still current from track 0, which is why the texture ends blue.
        d.add_clip(3, 0, 100, scene, TARGET_BITMAP, 9, 0, 0);  // names no Bitmap: target stays
        d.add_clip(4, 0, 100, scene, 4, 0, d.add_light(0, 0, 1));
        EXPECT_EQ(f.draw(d, 0), 3u);
        EXPECT_TRUE(
            ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, d.bitmap(bitmap)->texture, 32, 32), 0, 0, 255));
        // The window is checked only on the framebuffer-object path, where drawing into the Bitmap
        // leaves it black.
        if (fbo) {
            EXPECT_TRUE(ff_all_near(vt_test_read_rgb(0, 0, 64, 64), 0, 0, 0));
        }
        expect_window_state(f.vp);
    }
    // Six views with no Bitmap current and none of their own.
    Frame f;
    ASSERT_TRUE(f.open(64, 64, 1.0f));
    FrameDemo d;
    uint16_t scene = d.add_scene();
    d.add_clip(0, 0, 100, scene, TARGET_SIX_VIEWS, 0, d.add_light(1, 0, 0));
    d.add_clip(1, 0, 100, scene, TARGET_SIX_VIEWS, 3, d.add_light(1, 0, 0));
    // Neither six-view clip has a target, so nothing is drawn and the count is 0.
    EXPECT_EQ(f.draw(d, 0), 0u);
    EXPECT_TRUE(ff_all_near(vt_test_read_rgb(0, 0, 64, 64), 0, 0, 0));
    expect_window_state(f.vp);
}

// A Bitmap or Cubemap that loaded without an image is no target: its clip
// draws nothing, the target stays, and no GL error is left on either path.
TEST(RenderFrame, TargetsWithoutAnImageLeaveNoGlError) {
    for (uint8_t fbo = 0; fbo <= 1; ++fbo) {
        SCOPED_TRACE(fbo ? "framebuffer object" : "copy path");
        Frame f;
        ASSERT_TRUE(f.open(64, 64, 1.0f, fbo));
        FrameDemo d;
        uint16_t scene = d.add_scene();
        uint16_t bitmap = d.add_bitmap(32, 32);
        uint16_t empty = d.add_bitmap_without_image();
        uint16_t empty_cube = d.add_cubemap_without_image();
        d.add_clip(0, 0, 100, scene, TARGET_BITMAP, bitmap, d.add_light(0, 1, 0));
        d.add_clip(1, 0, 100, scene, TARGET_BITMAP, empty, d.add_light(1, 0, 0));
        d.add_clip(2, 0, 100, scene, TARGET_CUBEMAP, empty_cube, d.add_light(1, 0, 0));
        d.add_clip(3, 0, 100, scene, TARGET_SIX_VIEWS, empty, d.add_light(1, 0, 0));
        d.add_clip(4, 0, 100, scene, 4, 0, d.add_light(0, 0, 1));
        // Errors left from setup are drained, so the check after render_frame sees only errors it
        // raised.
        while (glGetError() != GL_NO_ERROR) {}
        EXPECT_EQ(f.draw(d, 0), 2u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(
            ff_all_near(ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, d.bitmap(bitmap)->texture, 32, 32), 0, 0, 255));
        // The Bitmap loaded without an image stays at width 0; it was never sized as a target.
        EXPECT_EQ(d.bitmap(empty)->width, 0);
        expect_window_state(f.vp);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(RenderFrame, MissingSlotsReadAsDefaults) {
    Frame f;
    ASSERT_TRUE(f.open(64, 64, 1.0f));
    FrameDemo d;
    // Clear colour Light with a diffuse red from a missing Variable, green
    // from a present one (0.5 + 0.001 t at t = 0) and blue static.
    Light* l = nullptr;
    uint16_t light = vt_test_add<Light>(d.demo->lights, &l);
    l->values[3].slot = 999;
    l->values[4].slot = d.add_linear(0.0f, 0.5f);
    l->values[5].f = 1.0f;
    // Bits 3 and 4 make values 3 and 4 read from Variable slots. The expected 0, 128, 255 follows:
    // red from slot 999 reads as 0, green 0.5 rounds to 128, and blue is the static 1.0.
    l->dynamic_mask = 1 << 3 | 1 << 4;
    Clip* c = d.add_clip(0, 0, 100, d.add_scene(), TARGET_SCREEN, 0, light);
    // Every camera value a Variable slot that names nothing.
    c->dynamic_mask = 0xFF;
    c->projection = PROJECTION_PERSPECTIVE_DYNAMIC;
    for (AnimValue& v : c->camera) v.slot = 4000;
    c->camera[0].slot = 0;
    EXPECT_EQ(f.draw(d, 0), 1u);
    EXPECT_TRUE(ff_all_near(vt_test_read_rgb(f.vp.x, f.vp.y, f.vp.width, f.vp.height), 0, 128, 255));

    // A clear-colour slot and a scene slot that name nothing.
    FrameDemo e;
    // Scene 42 and Light 55 do not exist, so the clip is not counted and the frame returns 0.
    e.add_clip(0, 0, 100, 42, TARGET_SCREEN, 0, 55);
    // White is set so the read-back can show it was not used: the whole window reads black
    // afterwards, not white and not the previous frame's colour.
    glClearColor(1, 1, 1, 1);
    EXPECT_EQ(f.draw(e, 0), 0u);
    EXPECT_TRUE(ff_all_near(vt_test_read_rgb(0, 0, 64, 64), 0, 0, 0));
}

// What render_frame returns over a timeline: gaps and id 0 are not counted,
// and 0 ends the demo.
TEST(RenderFrame, EndOfDemoTable) {
    Frame f;
    ASSERT_TRUE(f.open(64, 64, 1.0f));
    FrameDemo d;
    uint16_t scene = d.add_scene();
    d.add_clip(0, 0, 100, scene);
    d.add_clip(0, 50, 100, scene);
    d.add_clip(1, 0, 300, 0);
    d.add_clip(2, 0, 120, scene);
    // Track 0 covers 0 to 99, then a gap until 150, then 150 to 250; track 1 has scene 0 and is
    // never counted; track 2 covers 0 to 120. So time 0 counts 2, time 100 counts 1 (track 2
    // only), time 121 falls in track 0's gap with track 2 over and counts 0, times 150 to 250
    // count 1, and 251 counts 0.
    const uint32_t table[][2] = {{0, 2},   {99, 2},  {100, 1}, {120, 1}, {121, 0},   {149, 0},
                                 {150, 1}, {250, 1}, {251, 0}, {300, 0}, {100000, 0}};
    for (const auto& row : table) EXPECT_EQ(f.draw(d, row[0]), row[1]) << "time " << row[0];
}

namespace {

// The view the frame renderer builds for position p and angles (x, y, z).
void expected_view(const float* p, float x, float y, float z, float* out) {
    // Rotates about z, then x, then y, then translates by the negated position. It overwrites the
    // global mat_view, so the test copies the renderer's matrix out before calling it.
    std::memcpy(mat_view, mat_identity, sizeof(mat_view));
    mat_rotate_z(z, MAT_VIEW);
    mat_rotate_x(x, MAT_VIEW);
    mat_rotate_y(y, MAT_VIEW);
    mat_translate_view(-p[0], -p[1], -p[2]);
    std::memcpy(out, mat_view, sizeof(mat_view));
}

}  // namespace

// Camera values (static, dynamic, with free move) and both projections, as
// the matrices left by the last view of a frame.
TEST(RenderFrame, CameraAndProjection) {
    Frame f;
    ASSERT_TRUE(f.open(64, 64, 1.0f));
    FrameDemo d;
    uint16_t scene = d.add_scene();
    uint16_t seven = d.add_linear(0.0f, 7.0f);
    uint16_t fov = d.add_linear(1.0f, 40.0f);  // 40 + t
    Clip* c = d.add_clip(0, 0, 100, scene);
    // Position 1, 2, 3; angles 10, 20, 30; field of view 60; far plane 50; aspect 1.5.
    const float cam[9] = {1, 2, 3, 10, 20, 30, 60, 50, 1.5f};
    for (int k = 0; k < 9; ++k) c->camera[k].f = cam[k];
    d.demo->free_move[0] = 0.5f;
    d.demo->free_move[1] = 0.25f;
    d.demo->free_move[2] = 2.0f;
    d.demo->free_move[3] = 5.0f;
    d.demo->free_move[4] = 6.0f;
    float want[16], proj[16];

    struct Row {
        uint8_t mask, projection, bits;
        float pos[3], rot[3], fov, far_plane, aspect;
    };
    // The free-move row adds free_move[0..2] to the position (1.5, 2.25, 5) and free_move[3..4] to
    // the first two angles (15, 26). In the masked row, bits 0x80, 0x08, 0x02 and 0x01 move
    // camera[0], [4], [7] and [8] to the constant 7. With projection 2, the field of view comes
    // from the 40 + t slot and reads 65 at t = 25.
    const Row rows[] = {
        {0x00, 0, 0, {1, 2, 3}, {10, 20, 30}, 60, 50, 1.5f},
        {0x00, 0, CLIP_FREE_MOVE, {1.5f, 2.25f, 5}, {15, 26, 30}, 60, 50, 1.5f},
        {0x80 | 0x08 | 0x02 | 0x01, 0, 0, {7, 2, 3}, {10, 7, 30}, 60, 7, 7},
        {0x00, 2, 0, {1, 2, 3}, {10, 20, 30}, 65, 50, 1.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mask " << int(row.mask) << " projection " << int(row.projection));
        c->dynamic_mask = row.mask;
        c->projection = row.projection;
        c->clip_bits = static_cast<uint8_t>(CLIP_CLEAR_COLOR | row.bits);
        for (int k = 0; k < 9; ++k) c->camera[k].f = cam[k];
        if (row.mask & 0x80) c->camera[0].slot = seven;
        if (row.mask & 0x08) c->camera[4].slot = seven;
        if (row.mask & 0x02) c->camera[7].slot = seven;
        if (row.mask & 0x01) c->camera[8].slot = seven;
        if (row.projection >= 2) c->camera[6].slot = fov;
        EXPECT_EQ(f.draw(d, 25), 1u);
        // The renderer's projection is saved before mat_perspective below overwrites the global
        // mat_projection.
        std::memcpy(proj, mat_projection, sizeof(proj));
        float got[16];
        std::memcpy(got, mat_view, sizeof(got));
        expected_view(row.pos, row.rot[0], row.rot[1], row.rot[2], want);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
        mat_perspective(row.fov, row.aspect, 0.1f, row.far_plane);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(proj[i], mat_projection[i]) << i;
        GLfloat gl_proj[16];
        // On the non-GLSL path the projection must also be loaded into GL's projection matrix.
        glGetFloatv(GL_PROJECTION_MATRIX, gl_proj);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(gl_proj[i], proj[i]) << i;
    }

    // Orthographic: (0, 0) at the top left, (1, 1) at the bottom right.
    c->dynamic_mask = 0;
    c->projection = PROJECTION_ORTHOGRAPHIC;
    EXPECT_EQ(f.draw(d, 25), 1u);
    const float corners[2][4] = {{0, 0, 0, 1}, {1, 1, 0, 1}};
    const float ndc[2][2] = {{-1, 1}, {1, -1}};
    for (int k = 0; k < 2; ++k) {
        const float* v = corners[k];
        const float* m = mat_projection;
        // mat_projection is column-major: m[0], m[4] and m[12] give clip x, and m[1], m[5] and
        // m[13] give clip y, with w taken as 1.
        EXPECT_FLOAT_EQ(m[0] * v[0] + m[4] * v[1] + m[12], ndc[k][0]);
        EXPECT_FLOAT_EQ(m[1] * v[0] + m[5] * v[1] + m[13], ndc[k][1]);
    }
    // On the GLSL path the projection is not loaded into GL.
    glMatrixMode(GL_PROJECTION);
    // GL's projection is set to identity first, so finding identity after a GLSL-path frame shows
    // it was not loaded.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    c->projection = PROJECTION_PERSPECTIVE;
    // The last argument 1 selects the GLSL path.
    EXPECT_EQ(render_frame(d.demo, 25, f.width, f.height, &f.vp, &f.caps, 1), 1u);
    GLfloat gl_proj[16];
    glGetFloatv(GL_PROJECTION_MATRIX, gl_proj);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gl_proj[i], mat_identity[i]) << i;
}
