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
        VtRun run = player_run(dir, clicks, {},
                               {std::string("LD_PRELOAD=") + VT_FRAME_GRAB, "VT_GRAB_FILE=" + grabs, kStep}, 120000);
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
            VtRun frames = vt_test_run(argv, dir);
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
