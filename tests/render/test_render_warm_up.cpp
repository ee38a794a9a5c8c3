// The warm-up frame leaves no trace: a demo whose first frame adds onto what
// its render targets and the window held draws the same first frame with
// the warm-up before it as without.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/loader/loader_internal.h"
#include "frame_fixture.h"
#include "render/gfx.h"
#include "render/render.h"
#include "render/render_warm_up.h"
#include "vt_demo_xml.h"
#include "vt_loaded_demo.h"
#include "vt_records.h"
#include "vt_test.h"

namespace {

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// A clip that clears nothing, with an orthographic camera over the quad.
std::string keeping_clip(int scene, int type, int rtex, int space_before = 0, int length = 1000) {
    VxCamera cam;
    cam.orthographic = true;
    return replaced(vx_clip(scene, space_before, length, type, rtex, 0, cam),
                    "clearcolorbuffer=\"1\" clearzbuffer=\"1\"", "clearcolorbuffer=\"0\" clearzbuffer=\"0\"");
}

std::string additive_material(float r, float g, float b) {
    return replaced(vx_material(r, g, b), "<blend_function value=\"2\"/>", "<blend_function value=\"1\"/>");
}

// Scene 1 adds grey onto a target; scene 2 shows Bitmap 1 on the window and
// adds a colour over it. Track 1 draws scene 1 into Bitmap 1, track 2 scene
// 2 on the window, track 3 scene 1 into the half-window Bitmap 2. later: the
// same clips start at 5 s, after a clip of scene 3 on the window (the only
// one time 0 draws), and track 4 draws scene 2 on the window again, at 15 s.
std::string demo_xml(bool later = false) {
    std::string r = vx_light(0.5f, 0.5f, 0.5f) + "<Model filename=\"quad\"/><VTTexture type=\"1\" id=\"1\"/>";
    r += additive_material(0.25f, 0.25f, 0.25f) + vx_material(1, 1, 1, 1) + additive_material(0.1f, 0.2f, 0.3f);
    r += "<Scene name=\"into\">" + vx_object(1, 1, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) + "</Scene>";
    r += "<Scene name=\"show\">" + vx_object(1, 2, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) +
         vx_object(1, 3, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) + "</Scene>";
    if (!later) {
        std::string timeline = "<Track1>" + keeping_clip(1, 1, 1) + "</Track1><Track2>" + keeping_clip(2, 0, 0) +
                               "</Track2><Track3>" + keeping_clip(1, 2, 2) + "</Track3>";
        return vx_demo(r, timeline);
    }
    // Scene 3: the quad with a colour no other scene draws with; scene 4,
    // which no clip draws, with one more.
    r += vx_material(0.5f, 0.1f, 0.9f) + "<Scene name=\"alone\">" + vx_object(1, 4, 0.5f, 0.5f, 0, 0, 0, 0, 0.3f) +
         "</Scene>";
    r += vx_material(0.2f, 0.9f, 0.1f) + "<Scene name=\"unused\">" + vx_object(1, 5, 0.5f, 0.5f, 0, 0, 0, 0, 0.3f) +
         "</Scene>";
    std::string timeline = "<Track1>" + keeping_clip(3, 0, 0, 0, 500) + keeping_clip(1, 1, 1) + "</Track1><Track2>" +
                           keeping_clip(2, 0, 0, 500) + "</Track2><Track3>" + keeping_clip(1, 2, 2, 500) +
                           "</Track3><Track4>" + keeping_clip(2, 0, 0, 1500) + "</Track4>";
    return vx_demo(r, timeline);
}

struct WarmUpRun : VtLoadedDemo {
    // The demo loaded; Bitmap 1 a 32 x 32 target holding grey 40, Bitmap 2
    // one without an image (sized at its first clip); the window grey 20.
    bool open(uint8_t glsl, bool later = false) {
        if (!open_demo(demo_xml(later), glsl)) return false;
        std::vector<uint8_t> grey(32 * 32 * 3, 40);
        Bitmap* half = nullptr;
        if (!vt_test_add_target(load.demo->bitmaps, 32, 32, grey.data())) return false;
        vt_test_add(load.demo->bitmaps, &half);
        if (!half) return false;
        glGenTextures(1, &half->texture);
        glClearColor(20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return true;
    }

    // The window, then both targets, after one frame.
    std::vector<uint8_t> frame(uint32_t time = 10) {
        EXPECT_EQ(render_frame(load.demo, time, 64, 64, &vp, &caps, use_glsl), 3u);
        std::vector<uint8_t> px(64 * 64 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (uint32_t slot = 1; slot <= 2; ++slot) {
            const Bitmap* b = pool_item<Bitmap>(slot, load.demo->bitmaps);
            std::vector<uint8_t> t = ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, b->texture, b->width, b->height);
            px.insert(px.end(), t.begin(), t.end());
        }
        return px;
    }
};

}  // namespace

TEST(RenderWarmUp, FirstFrameAsWithout) {
    for (uint8_t glsl = 0; glsl <= 1; ++glsl) {
        SCOPED_TRACE(glsl ? "GLSL" : "fixed");
        std::vector<uint8_t> without, second;
        {
            WarmUpRun run;
            ASSERT_TRUE(run.open(glsl));
            without = run.frame();
            // The window and the targets add up frame after frame: a frame
            // drawn before would show.
            second = run.frame();
            EXPECT_NE(without, second);
            // The first frame: grey 40 + 64 on Bitmap 1, shown with the
            // colour added over the window.
            EXPECT_NEAR(without[(32 * 64 + 32) * 4], 104 + 25, 3);
            EXPECT_NEAR(without[(32 * 64 + 32) * 4 + 2], 104 + 76, 3);
        }
        WarmUpRun run;
        ASSERT_TRUE(run.open(glsl));
        render_warm_up(run.load.demo, 0, 64, 64, &run.vp, &run.caps, run.use_glsl);
        EXPECT_EQ(run.frame(), without);
        EXPECT_EQ(run.frame(), second);
    }
}

// Every clip prepared, each drawing state once (and while loading, a scene
// that no clip draws yet on the window): the clips that start later (into a
// Bitmap, on the window, into the half-window Bitmap) draw their first
// frames as without the preparation.
TEST(RenderWarmUp, EveryClipPreparedLeavesNoTrace) {
    for (uint8_t glsl = 0; glsl <= 1; ++glsl) {
        SCOPED_TRACE(glsl ? "GLSL" : "fixed");
        std::vector<uint8_t> without, second;
        {
            WarmUpRun run;
            ASSERT_TRUE(run.open(glsl, true));
            without = run.frame(510);
            second = run.frame(520);
            EXPECT_NE(without, second);
        }
        for (uint8_t loading = 0; loading <= 1; ++loading) {
            SCOPED_TRACE(loading ? "while loading" : "finished");
            WarmUpRun run;
            ASSERT_TRUE(run.open(glsl, true));
            RenderPrep* prep = render_prep_create();
            ASSERT_NE(prep, nullptr);
            // Scene 3 on the window, scene 1 into each target, scene 2's two
            // objects on the window; track 4 adds no state. While loading,
            // scene 4 too, on the window.
            EXPECT_EQ(render_prepare_clips(prep, run.load.demo, loading, 64, 64, &run.vp, &run.caps, glsl),
                      loading ? 6u : 5u);
            EXPECT_EQ(render_prepare_clips(prep, run.load.demo, 0, 64, 64, &run.vp, &run.caps, glsl), 0u);
            render_prep_free(prep);
            render_warm_up(run.load.demo, 0, 64, 64, &run.vp, &run.caps, run.use_glsl);
            EXPECT_EQ(run.frame(510), without);
            EXPECT_EQ(run.frame(520), second);
        }
    }
}

// Before the finish, a mipmapped procedural texture (its first level alone
// so far) is sampled as a stand-in of its format: the preparation draws
// with it and puts the texture back, its storage as it was.
TEST(RenderWarmUp, UnfinishedMipmappedTextureStandsIn) {
    std::string r = vx_light(0.5f, 0.5f, 0.5f) + "<Model filename=\"quad\"/>";
    r += "<ProceduralTexture name=\"out\" type=\"255\" texture_format=\"0\" texture_filter=\"2\" xpos=\"0\" "
         "ypos=\"0\"><input>0</input></ProceduralTexture><VTTexture type=\"0\" id=\"1\"/>";
    r += vx_material(1, 1, 1, 1) + "<Scene name=\"s\">" + vx_object(1, 1, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) + "</Scene>";
    const std::string xml = vx_demo(r, "<Track1>" + keeping_clip(1, 0, 0) + "</Track1>");
    for (uint8_t glsl = 0; glsl <= 1; ++glsl) {
        SCOPED_TRACE(glsl ? "GLSL" : "fixed");
        VtLoadedDemo run;
        ASSERT_TRUE(run.open_demo(xml, glsl));
        const ProceduralTexture* t = pool_item<ProceduralTexture>(1, run.load.demo->procedural_textures);
        ASSERT_NE(t, nullptr);
        const uint32_t name = t->texture;
        ASSERT_NE(name, 0u);
        RenderPrep* prep = render_prep_create();
        ASSERT_NE(prep, nullptr);
        EXPECT_EQ(render_prepare_clips(prep, run.load.demo, 1, 64, 64, &run.vp, &run.caps, glsl), 1u);
        render_prep_free(prep);
        EXPECT_EQ(t->texture, name);
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 256);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A stand-in has the mipmap chain's shape of the texture it stands for (as
// many levels, each side a power of two where the texture's is), in a few
// pixels.
TEST(RenderWarmUp, StandInHasTheTexturesShape) {
    const auto levels = [](int32_t w, int32_t h) {
        int32_t n = 1;
        for (int32_t side = w > h ? w : h; side > 1; side /= 2) ++n;
        return n;
    };
    const auto pot = [](int32_t v) { return (v & (v - 1)) == 0; };
    const int32_t cases[][2] = {{256, 256}, {512, 256}, {256, 512}, {1000, 600}, {600, 1000}, {640, 360},
                                {1024, 3},  {3, 1024},  {3, 3},     {1, 1},      {4096, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c[0]) + " x " + std::to_string(c[1]));
        int32_t w = 0, h = 0;
        render_stand_in_size(c[0], c[1], &w, &h);
        EXPECT_EQ(levels(w, h), levels(c[0], c[1]));
        EXPECT_EQ(pot(w), pot(c[0]));
        EXPECT_EQ(pot(h), pot(c[1]));
        EXPECT_LE(static_cast<int64_t>(w) * h, 3 * static_cast<int64_t>(c[0] > c[1] ? c[0] : c[1]));
    }
    for (const auto& c : {std::pair<int32_t, int32_t>{0, 5}, {5, 0}, {-1, -1}}) {
        int32_t w = 0, h = 0;
        render_stand_in_size(c.first, c.second, &w, &h);
        EXPECT_EQ(w, 1);
        EXPECT_EQ(h, 1);
    }
}
