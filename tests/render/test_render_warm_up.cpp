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
std::string keeping_clip(int scene, int type, int rtex) {
    VxCamera cam;
    cam.orthographic = true;
    return replaced(vx_clip(scene, 0, 1000, type, rtex, 0, cam), "clearcolorbuffer=\"1\" clearzbuffer=\"1\"",
                    "clearcolorbuffer=\"0\" clearzbuffer=\"0\"");
}

std::string additive_material(float r, float g, float b) {
    return replaced(vx_material(r, g, b), "<blend_function value=\"2\"/>", "<blend_function value=\"1\"/>");
}

// Scene 1 adds grey onto a target; scene 2 shows Bitmap 1 on the window and
// adds a colour over it. Track 1 draws scene 1 into Bitmap 1, track 2 scene
// 2 on the window, track 3 scene 1 into the half-window Bitmap 2.
std::string demo_xml() {
    std::string r = vx_light(0.5f, 0.5f, 0.5f) + "<Model filename=\"quad\"/><VTTexture type=\"1\" id=\"1\"/>";
    r += additive_material(0.25f, 0.25f, 0.25f) + vx_material(1, 1, 1, 1) + additive_material(0.1f, 0.2f, 0.3f);
    r += "<Scene name=\"into\">" + vx_object(1, 1, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) + "</Scene>";
    r += "<Scene name=\"show\">" + vx_object(1, 2, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) +
         vx_object(1, 3, 0.5f, 0.5f, 0, 0, 0, 0, 0.5f) + "</Scene>";
    std::string timeline = "<Track1>" + keeping_clip(1, 1, 1) + "</Track1><Track2>" + keeping_clip(2, 0, 0) +
                           "</Track2><Track3>" + keeping_clip(1, 2, 2) + "</Track3>";
    return vx_demo(r, timeline);
}

struct WarmUpRun : VtLoadedDemo {
    // The demo loaded; Bitmap 1 a 32 x 32 target holding grey 40, Bitmap 2
    // one without an image (sized at its first clip); the window grey 20.
    bool open(uint8_t glsl) {
        if (!open_demo(demo_xml(), glsl)) return false;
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
    std::vector<uint8_t> frame() {
        EXPECT_EQ(render_frame(load.demo, 10, 64, 64, &vp, &caps, use_glsl), 3u);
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
