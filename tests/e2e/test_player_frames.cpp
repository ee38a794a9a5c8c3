// The real player's first demo frames, grabbed at fixed demo times (its
// clock made deterministic by the preloaded frame_grab.c), against the frame
// tool's frames of the same package with and without the warm-up frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player_support.h"
#include "vt_feedback_demo.h"
#include "vt_png.h"
#include "vt_test.h"

namespace {

// The player's window: 640 x 480 (its aspect), no antialiasing, no music.
const int kWidth = 640, kHeight = 480;
// With a clock step of 369 ms each swap, the demo frames come at 0, 37
// and 74 cs; the clips end at 80, so those are the last three swaps.
const char* const kStep = "VT_GRAB_STEP_MS=369";
const std::vector<std::string> kTimes = {"0", "37", "74"};

// The grabbed pictures of a run, as RGB rows top to bottom.
std::vector<VtPng> read_grabs(const std::string& path) {
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    std::vector<VtPng> frames;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        int32_t size[2];
        std::memcpy(size, &bytes[at], sizeof size);
        at += 8;
        const size_t n = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]) * 4;
        if (size[0] <= 0 || size[1] <= 0 || at + n > bytes.size()) break;
        VtPng f;
        f.w = size[0];
        f.h = size[1];
        f.rgb.resize(static_cast<size_t>(f.w) * f.h * 3);
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                std::memcpy(&f.rgb[(static_cast<size_t>(y) * f.w + x) * 3],
                            &bytes[at + (static_cast<size_t>(f.h - 1 - y) * f.w + x) * 4], 3);
        frames.push_back(f);
        at += n;
    }
    return frames;
}

size_t pixels_differing(const VtPng& a, const VtPng& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return static_cast<size_t>(-1);
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return n;
}

// Every feedback case on one path: the player's three first frames equal
// vtframes' at the same times, with the warm-up frame and without.
void expect_player_frames_as_vtframes(bool glsl) {
    ASSERT_NE(VT_FRAME_GRAB[0], '\0');
    for (const VxFeedbackCase& c : vx_feedback_cases()) {
        SCOPED_TRACE(c.name);
        std::string dir = vt_test_tmpdir();
        ASSERT_TRUE(vx_write_feedback_package(dir + "/demo.dpk", c, 80));
        std::vector<PlayerPoint> clicks = {player_resolution_entry(1), player_antialias_switch, player_music_switch};
        if (!glsl) clicks.push_back(player_renderer_entry(0));
        const std::string grabs = dir + "/grabs";
        VtRun run = player_run(
            dir, clicks, {},
            {std::string("LD_PRELOAD=") + VT_FRAME_GRAB, "VT_GRAB_FILE=" + grabs, kStep, vx_feedback_env()}, 120000);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::vector<VtPng> player = read_grabs(grabs);
        ASSERT_GE(player.size(), kTimes.size() + 1) << "loading frames, then the demo's";
        player.erase(player.begin(), player.end() - static_cast<long>(kTimes.size()));

        for (bool warm_up : {true, false}) {
            SCOPED_TRACE(warm_up ? "vtframes" : "vtframes --nowarmup");
            std::vector<std::string> argv = {vt_test_tool("vtframes"), dir + "/demo.dpk", dir + "/f"};
            argv.insert(argv.end(), kTimes.begin(), kTimes.end());
            argv.insert(argv.end(), {"--size", "640x480", glsl ? "--glsl" : "--fixed"});
            if (!warm_up) argv.push_back("--nowarmup");
            VtRun frames = vt_test_run(argv, dir, {vx_feedback_env()});
            ASSERT_EQ(frames.status, 0) << frames.out << frames.err;
            for (size_t k = 0; k < kTimes.size(); ++k) {
                VtPng tool = vt_png_load(dir + "/f_" + kTimes[k] + ".png");
                ASSERT_EQ(tool.w, kWidth);
                ASSERT_EQ(tool.h, kHeight);
                EXPECT_EQ(pixels_differing(player[k], tool), 0u) << "frame at " << kTimes[k];
            }
        }
    }
}

}  // namespace

TEST(PlayerFrames, FeedbackTargetsAsVtframesOnGlsl) { expect_player_frames_as_vtframes(true); }
TEST(PlayerFrames, FeedbackTargetsAsVtframesOnCombiners) { expect_player_frames_as_vtframes(false); }

namespace {

// A 1024 x 1024 picture of stripes: a few KB, 3 MiB decoded.
std::vector<uint8_t> stripes_png() {
    const int side = 1024;
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(((i / 3 / 64) & 1) ? 220 : 30);
    return vx_rgb_png(side, side, px);
}

std::vector<std::string> lines_of(const std::string& text) { return player_lines(text); }

}  // namespace

// One picture named by both descriptions' Bitmaps, beyond a low budget: the
// player and vtframes log the same load lines and draw the same first frame.
TEST(PlayerFrames, BudgetAndSharedImagesAsVtframes) {
    ASSERT_NE(VT_FRAME_GRAB[0], '\0');
    std::string dir = vt_test_tmpdir();
    std::string bitmaps;
    for (int i = 0; i < 8; ++i)
        bitmaps +=
            "<Bitmap filename=\"big.png\" texture_format=\"0\" texture_filter=\"" + std::to_string(i % 3) + "\"/>";
    VxCamera ortho;
    ortho.orthographic = true;
    std::string resources = vx_light(0.2f, 0.3f, 0.4f) + "<Model filename=\"quad\"/>" + bitmaps;
    for (int i = 1; i <= 8; ++i) resources += "<VTTexture type=\"1\" id=\"" + std::to_string(i) + "\"/>";
    std::string scene;
    for (int i = 1; i <= 8; ++i) {
        resources += vx_material(1, 1, 1, i);
        scene += vx_object(1, i, 0.0625f + 0.125f * static_cast<float>(i - 1), 0.5f, 0, 0, 0, 0, 0.06f);
    }
    resources += "<Scene name=\"s\">" + scene + "</Scene>";
    std::string demo = vx_demo(resources, "<Track1>" + vx_clip(1, 0, 80, 0, 0, 1, ortho) + "</Track1>");
    std::string loading = vx_demo("<Bitmap filename=\"big.png\" texture_format=\"0\" texture_filter=\"1\"/>",
                                  "<Track1>" + vx_clip(0, 0, 100, 0, 0, 0) + "</Track1>");
    ASSERT_TRUE(vt_test_write_package(dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)},
                                                          {"demo.xmlz", vt_test_compress_entry(demo)},
                                                          {"quad", vt_test_compress_entry(vx_quad_model())},
                                                          {"big.png", stripes_png()}}));
    const std::string budget = "VT_TEST_BUDGET_MIB=12";
    const std::string grabs = dir + "/grabs";
    VtRun run =
        player_run(dir, {player_resolution_entry(1), player_antialias_switch, player_music_switch}, {},
                   {std::string("LD_PRELOAD=") + VT_FRAME_GRAB, "VT_GRAB_FILE=" + grabs, kStep, budget}, 120000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    VtRun frames = vt_test_run(
        {vt_test_tool("vtframes"), dir + "/demo.dpk", dir + "/f", "0", "--size", "640x480", "--glsl"}, dir, {budget});
    ASSERT_EQ(frames.status, 0) << frames.out << frames.err;

    // The player's load lines: after "Found demo.dpk." and before the frame
    // rate; vtframes': all but the capability report and "wrote" lines.
    std::vector<std::string> player_load, tool_load;
    std::vector<std::string> lines = lines_of(run.out);
    bool in_load = false;
    for (const std::string& l : lines) {
        if (l.rfind("Average frame rate was ", 0) == 0) break;
        if (in_load) player_load.push_back(l);
        if (l == "Found demo.dpk.") in_load = true;
    }
    const size_t report = player_report(frames.out).size();
    std::vector<std::string> tool_lines = lines_of(frames.out);
    for (size_t i = report; i < tool_lines.size(); ++i)
        if (tool_lines[i].rfind("wrote ", 0) != 0) tool_load.push_back(tool_lines[i]);
    EXPECT_EQ(player_load, tool_load) << run.out << "\n---\n" << frames.out;
    size_t refused = 0;
    for (const std::string& l : player_load) refused += l == "Bitmap big.png: over the memory budget, loaded empty.";
    EXPECT_GE(refused, 1u) << run.out;
    EXPECT_LT(refused, 8u) << run.out;

    std::vector<VtPng> player = read_grabs(grabs);
    ASSERT_GE(player.size(), 3u);
    VtPng tool = vt_png_load(dir + "/f_0.png");
    EXPECT_EQ(pixels_differing(player[player.size() - 3], tool), 0u);
}
