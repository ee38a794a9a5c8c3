#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/launcher/launcher.h"
#include "runtime/main/main_steps.h"
#include "runtime/video/vtvideo.h"
#include "vt_test_clock.h"

namespace {

TEST(MainSteps, ForcePboIsANinePrefixOfTheFirstArgument) {
    struct Case {
        std::vector<std::string> args;
        uint8_t expected;
    };
    const Case cases[] = {
        {{"vtdemo"}, 0},
        {{"vtdemo", "-forcepbo"}, VIDEO_FORCE_PBO},
        {{"vtdemo", "-forcepbox"}, VIDEO_FORCE_PBO},
        {{"vtdemo", "-forcepbo=1"}, VIDEO_FORCE_PBO},
        {{"vtdemo", "-forcepb"}, 0},
        {{"vtdemo", "-FORCEPBO"}, 0},
        {{"vtdemo", "forcepbo"}, 0},
        {{"vtdemo", ""}, 0},
        {{"vtdemo", "x", "-forcepbo"}, 0},  // only the first argument counts
        {{"vtdemo", "-forcepbo", "x"}, VIDEO_FORCE_PBO},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        std::vector<std::string> copy = c.args;
        for (std::string& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::string shown = c.args.size() > 1 ? c.args[1] : "(none)";
        EXPECT_EQ(main_force_pbo(static_cast<int>(c.args.size()), argv.data()), c.expected) << shown;
    }
}

TEST(MainSteps, SettingsActionPerLauncherResult) {
    EXPECT_EQ(main_settings_action(LAUNCHER_IDLE), MAIN_SETTINGS_WAIT);
    EXPECT_EQ(main_settings_action(LAUNCHER_PRESENT), MAIN_SETTINGS_PRESENT);
    EXPECT_EQ(main_settings_action(LAUNCHER_START), MAIN_SETTINGS_START);
    EXPECT_EQ(main_settings_action(LAUNCHER_QUIT), MAIN_SETTINGS_QUIT);
    // No pixel buffer to draw into: the run ends instead of polling forever.
    EXPECT_EQ(main_settings_action(0), MAIN_SETTINGS_QUIT);
}

uint32_t play_calls = 0;
uint32_t play_advance = 0;
void fake_play() {
    play_calls++;
    test_clock_advance(play_advance);
}

struct MusicSync : ::testing::Test {
    void TearDown() override { test_clock_release(); }
};

// Music at 5000 ms, the demo timer started at tick 0.
TEST_F(MusicSync, UnpauseAndClockShiftTable) {
    struct Case {
        uint32_t now;      // first reading of the frame
        uint32_t step;     // every reading moves the clock on by this
        uint32_t advance;  // time that unpausing takes
        uint8_t started;   // music already playing
        uint32_t plays;    // music_play calls expected
        uint32_t shift;    // how far the clock is set back
        uint8_t started_after;
    };
    const Case cases[] = {
        {5300, 0, 0, 0, 1, 300, 1}, {5080, 0, 0, 0, 1, 0, 1},    {5100, 0, 0, 0, 1, 0, 1},
        {5101, 0, 0, 0, 1, 101, 1}, {5000, 0, 0, 0, 0, 0, 0},     // not past the start yet
        {4000, 0, 0, 0, 0, 0, 0},   {5300, 0, 0, 1, 0, 0, 1},     // already playing: nothing more
        {5001, 0, 0, 1, 0, 0, 1},   {5090, 0, 20, 0, 1, 110, 1},  // fresh readings after the unpause
        {5099, 1, 0, 0, 1, 0, 1},                                 // readings 5099, 5100: no shift
        {5099, 2, 0, 0, 1, 103, 1},                               // readings 5099, 5101, then a shift by 5103 - 5000
    };
    for (const Case& c : cases) {
        test_clock_set(0, 0);
        Timer* timer = timer_new();
        ASSERT_NE(timer, nullptr);
        test_clock_set(c.now, c.step);
        play_calls = 0;
        play_advance = c.advance;
        uint8_t started = c.started;
        main_music_sync(timer, 5000, &started, fake_play);
        EXPECT_EQ(play_calls, c.plays) << "frame at " << c.now;
        EXPECT_EQ(timer->start, c.shift) << "frame at " << c.now << " step " << c.step;
        EXPECT_EQ(started, c.started_after) << "frame at " << c.now;
        timer_free(timer);
    }
}

// After the shift the demo clock reads the music start at that moment.
TEST_F(MusicSync, ClockReadsMusicStartAfterShift) {
    test_clock_set(100000, 0);
    Timer* timer = timer_new();
    ASSERT_NE(timer, nullptr);
    test_clock_set(100000 + 5300, 0);
    uint8_t started = 0;
    play_calls = 0;
    play_advance = 0;
    main_music_sync(timer, 5000, &started, fake_play);
    EXPECT_EQ(timer_elapsed(timer), 5000u);
    test_clock_advance(40);
    main_music_sync(timer, 5000, &started, fake_play);
    EXPECT_EQ(timer_elapsed(timer), 5040u);
    EXPECT_EQ(play_calls, 1u);
    timer_free(timer);
}

// A fake main demo: each node takes node_ms and adds progress_per_node.
struct FakeLoad {
    uint32_t node_ms;
    int32_t progress_per_node;
    int32_t progress;
    uint32_t steps;
    std::vector<uint32_t> frame_times;  // demo time of each loading frame
    std::vector<uint32_t> frame_ticks;  // clock when it was drawn
};

int32_t fake_step(void* context) {
    FakeLoad* load = static_cast<FakeLoad*>(context);
    load->steps++;
    test_clock_advance(load->node_ms);
    load->progress += load->progress_per_node;
    if (load->progress > 100) load->progress = 100;
    return load->progress;
}

void fake_draw(void* context, uint32_t time) {
    FakeLoad* load = static_cast<FakeLoad*>(context);
    load->frame_times.push_back(time);
    load->frame_ticks.push_back(test_clock_peek());
}

struct LoadingSlices : ::testing::Test {
    void TearDown() override { test_clock_release(); }
};

TEST_F(LoadingSlices, FramesAtTheProgressReached) {
    struct Case {
        const char* name;
        uint32_t read_ms;  // time each clock reading takes
        uint32_t node_ms;
        int32_t per_node;
        std::vector<uint32_t> times;
        std::vector<uint32_t> ticks;
    };
    const Case cases[] = {
        // Loaded at once: the slice is spent stepping, one frame at 100
        // about 50 ms after the timer started.
        {"loads within one slice", 1, 0, 100, {100}, {51}},
        {"30 ms nodes", 0, 30, 10, {20, 40, 60, 80, 100}, {60, 120, 180, 240, 300}},
        // The slice is tested only between nodes: a long node delays the frame.
        {"200 ms nodes", 0, 200, 34, {34, 68, 100}, {200, 400, 600}},
        {"50 ms nodes", 0, 50, 25, {25, 50, 75, 100}, {50, 100, 150, 200}},
        {"49 ms nodes", 0, 49, 25, {50, 100}, {98, 196}},
    };
    for (const Case& c : cases) {
        test_clock_set(0, 0);
        Timer* timer = timer_new();
        ASSERT_NE(timer, nullptr);
        test_clock_set(0, c.read_ms);
        FakeLoad load = {c.node_ms, c.per_node, 0, 0, {}, {}};
        MainLoadingSlices slices = {fake_step, fake_draw, &load};
        main_load_in_slices(timer, &slices);
        EXPECT_EQ(load.frame_times, c.times) << c.name;
        EXPECT_EQ(load.frame_ticks, c.ticks) << c.name;
        timer_free(timer);
    }
}

std::string fps_line(uint32_t frames, uint32_t elapsed) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(main_frame_rate(frames, elapsed)));
    return text;
}

TEST(MainSteps, FrameRateNeverNanOrInfinite) {
    EXPECT_EQ(fps_line(0, 0), "0.00");
    EXPECT_EQ(fps_line(5, 0), "0.00");
    EXPECT_EQ(fps_line(0, 3), "0.00");
    EXPECT_EQ(fps_line(600, 10000), "60.00");
    EXPECT_EQ(fps_line(1, 3), "333.33");
    EXPECT_EQ(fps_line(4294967295u, 1), "4294967033856.00");  // single precision, not 4294967295000.00
    EXPECT_TRUE(std::isfinite(main_frame_rate(4294967295u, 1)));
}

}  // namespace
