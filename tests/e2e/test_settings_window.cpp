// The settings window of the real player under Xvfb, driven by xdotool: what
// it shows, what the clicks choose, and quitting from it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "player_support.h"
#include "runtime/launcher/launcher.h"
#include "vt_test.h"
#include "x_window.h"

namespace {

// The settings window's size in pixels: composed() draws an image of this size, shows() grabs this
// much of the real window, and mapped_after_settings() recognises the settings window by it.
constexpr int W = 460;
constexpr int H = 384;

// Builds the failure message for a run: its status (marked if it timed out), then its whole stdout
// and stderr.
std::string describe(const VtRun& run) {
    return "status " + std::to_string(run.status) + (run.timed_out ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

InputEvent held(PlayerPoint p) { return InputEvent{INPUT_BUTTON_HELD, p.x, p.y}; }
InputEvent released() { return InputEvent{INPUT_BUTTON_RELEASED, 0, 0}; }

// The settings window's own image after the given events, composed here.
std::vector<uint8_t> composed(const std::vector<InputEvent>& events) {
    // Three bytes per pixel, filled by the launcher. The launcher is freed at the end of each
    // call, so every call starts fresh and must replay the whole history of events.
    std::vector<uint8_t> target(W * H * 3);
    EXPECT_EQ(launcher_init(target.data()), 0);
    // The redraw comes first so that an empty event list gives the window's first image.
    launcher_handle_event(InputEvent{INPUT_REDRAW, 0, 0});
    for (const InputEvent& e : events) launcher_handle_event(e);
    launcher_free();
    return target;
}

// Base 0 lets strtoul read the id string both as "0x..." hex and as decimal.
unsigned long window_id(const PlayerSession& session) { return std::strtoul(session.window.c_str(), nullptr, 0); }

// Waits up to two seconds for the window to show the image.
bool shows(const PlayerSession& session, const std::vector<uint8_t>& want) {
    // Grabs the window every 50 ms until the deadline. The do-while grabs at least once even if
    // the deadline has already passed, and only exact byte equality counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<uint8_t> got;
    do {
        if (x_window_rgb(window_id(session), W, H, &got) && got == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// An xdotool step counts as done only when it finished in time with status 0.
bool xdotool_ok(const std::vector<std::string>& args) {
    VtRun run = vt_test_xdotool(args);
    return !run.timed_out && run.status == 0;
}

// The line of 74 '=' that opens and closes the player's capability report.
const std::string kRule(74, '=');

TEST(SettingsWindow, ShowsItsImageAndFollowsTheMouse) {
    PlayerSession session = player_spawn(vt_test_tmpdir());
    ASSERT_TRUE(player_find_window(&session));
    std::vector<InputEvent> events;
    EXPECT_TRUE(shows(session, composed(events))) << "first image";

    const struct {
        const char* what;
        PlayerPoint at;
    } clicks[] = {
        {"fullscreen off", player_fullscreen_switch},
        {"1024x768", player_resolution_entry(3)},
        {"16:9", player_aspect_entry(2)},
        {"texture combiners", player_renderer_entry(0)},
        {"VBO off", player_vbo_switch},
        {"music off", player_music_switch},
        {"antialiasing off", player_antialias_switch},
        {"antialiasing on", player_antialias_switch},
    };
    // Each click goes to the real window and also onto the event list as a press and release at
    // the same point. The expected image therefore carries every choice made so far; antialiasing
    // is clicked twice, so it ends where it began.
    for (const auto& c : clicks) {
        ASSERT_TRUE(player_choose(&session, c.at)) << c.what;
        events.push_back(held(c.at));
        events.push_back(released());
        EXPECT_TRUE(shows(session, composed(events))) << c.what;
    }

    // Pressed on START DEMO: lit while held; dragged out it goes out and
    // does not light again when dragged back; the release then starts
    // nothing.
    std::string win = session.window;
    PlayerPoint start = player_start_button;
    // The button is pressed and not released here, so the expected image gets only a held event at
    // the start button.
    ASSERT_TRUE(
        xdotool_ok({"mousemove", "--window", win, std::to_string(start.x), std::to_string(start.y), "mousedown", "1"}));
    events.push_back(held(start));
    EXPECT_TRUE(shows(session, composed(events))) << "start lit";
    ASSERT_TRUE(xdotool_ok({"mousemove", "--window", win, "300", "150"}));
    events.push_back(held(PlayerPoint{300, 150}));
    // This image, composed with the press dragged to 300,150, is kept and checked three times:
    // after the drag, after the drag back and after the release.
    std::vector<uint8_t> unlit = composed(events);
    EXPECT_TRUE(shows(session, unlit)) << "start unlit by the drag";
    ASSERT_TRUE(xdotool_ok({"mousemove", "--window", win, std::to_string(start.x), std::to_string(start.y)}));
    // The pause gives the window time to light the button again if it were going to. Without it,
    // shows() could match the old image at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(shows(session, unlit)) << "dragged back";
    ASSERT_TRUE(xdotool_ok({"mouseup", "1"}));
    // Waits 300 ms for the same reason before checking the released state.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(shows(session, unlit)) << "released";

    // Still in the settings window: Escape leaves without starting.
    ASSERT_TRUE(player_until_gone(&session, [&session] { return player_key(&session, "Escape"); }));
    // Only the version line on stdout shows that the demo never started.
    VtRun run = player_wait(&session, 20000);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "Vantric Engine v1.6\n") << describe(run);
}

TEST(SettingsWindow, ExposedWindowIsShownAgain) {
    PlayerSession session = player_spawn(vt_test_tmpdir());
    ASSERT_TRUE(player_find_window(&session));
    // Choosing resolution entry 5 gives an image unlike the first one. A window that lost its
    // picture and fell back to a default image would then fail the check after remapping.
    ASSERT_TRUE(player_choose(&session, player_resolution_entry(5)));
    std::vector<uint8_t> want = composed({held(player_resolution_entry(5)), released()});
    EXPECT_TRUE(shows(session, want));
    // --sync makes xdotool wait for the unmap and the map to happen, so the check after them sees
    // the re-exposed window.
    ASSERT_TRUE(xdotool_ok({"windowunmap", "--sync", session.window}));
    ASSERT_TRUE(xdotool_ok({"windowmap", "--sync", session.window}));
    EXPECT_TRUE(shows(session, want)) << "after the window was mapped again";
    ASSERT_TRUE(player_until_gone(&session, [&session] { return player_key(&session, "Escape"); }));
    VtRun run = player_wait(&session, 20000);
    EXPECT_EQ(run.status, 0) << describe(run);
}

// The windows a run maps: the settings window (which SDL may make twice
// while it sets up its renderer), then whatever comes after it.
std::vector<XWindowSeen> mapped_after_settings(const std::vector<XWindowSeen>& seen) {
    // Drops mapped windows of the settings size only while nothing has been kept yet. For example,
    // seen = 460x384, 460x384, 800x600 gives [800x600], but a 460x384 window mapped after the
    // 800x600 one would be kept.
    std::vector<XWindowSeen> out;
    for (const XWindowSeen& w : seen)
        if (w.mapped && !(w.width == W && w.height == H && out.empty())) out.push_back(w);
    return out;
}

TEST(SettingsWindow, ChoicesReachTheOpenGlWindowAndTheReport) {
    const std::vector<std::string> all = {"VBO support detected.", "PBO support detected.",
                                          "NPOT texture support detected.", "EXT_framebuffer_object support detected."};
    struct Case {
        const char* name;
        std::vector<PlayerPoint> clicks;
        int width, height;
        bool fullscreen;
        std::vector<std::string> report;
    };
    // The combiners case clicks the VBO switch once and expects no VBO line. The last case clicks
    // it twice, so VBO is back on and its line is expected.
    const Case cases[] = {
        {"800x600 in a window",
         {player_fullscreen_switch, player_resolution_entry(2)},
         800,
         600,
         false,
         {all[0], all[1], all[2], all[3], "Using GLSL shaders."}},
        {"desktop size in a window",
         {player_fullscreen_switch},
         1280,
         720,
         false,
         {all[0], all[1], all[2], all[3], "Using GLSL shaders."}},
        {"640x480 full screen, combiners, no VBO",
         {player_resolution_entry(1), player_renderer_entry(0), player_vbo_switch},
         640,
         480,
         true,
         {all[1], all[2], all[3], "Using 4 texture units + NV_texture_env_combine4."}},
        {"1920x1080 and 16:10 in a window, VBO twice, GLSL again",
         {player_fullscreen_switch, player_resolution_entry(9), player_aspect_entry(3), player_vbo_switch,
          player_renderer_entry(0), player_vbo_switch, player_renderer_entry(1)},
         1920,
         1080,
         false,
         {all[0], all[1], all[2], all[3], "Using GLSL shaders."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch starts before the player does so that every window it maps is recorded. When
        // no window is found, the player is killed so that player_wait returns and the watch is
        // stopped before the assertion ends the test.
        XWatch* watch = x_watch_start();
        ASSERT_NE(watch, nullptr);
        PlayerSession session = player_spawn(vt_test_tmpdir());
        bool found = player_find_window(&session);
        if (found) {
            for (const PlayerPoint& at : c.clicks) EXPECT_TRUE(player_choose(&session, at));
            EXPECT_TRUE(player_start(&session));
        } else {
            kill(vt_test_pid(session.process), SIGKILL);
        }
        VtRun run = player_wait(&session, 60000);
        std::vector<XWindowSeen> seen = x_watch_stop(watch);
        ASSERT_TRUE(found);
        EXPECT_EQ(run.status, 0) << describe(run);
        std::vector<std::string> report = c.report;
        // The report is expected between two rules, as player_report returns it.
        report.insert(report.begin(), kRule);
        report.push_back(kRule);
        EXPECT_EQ(player_report(run.out), report) << describe(run);
        std::vector<XWindowSeen> gl = mapped_after_settings(seen);
        // Exactly one window after the settings window: the OpenGL window with the chosen size and
        // mode.
        ASSERT_EQ(gl.size(), 1u) << "one OpenGL window";
        EXPECT_EQ(gl[0].width, c.width);
        EXPECT_EQ(gl[0].height, c.height);
        EXPECT_EQ(gl[0].fullscreen, c.fullscreen);
        // Titled "Vantric Engine" when made, with the version added soon after.
        EXPECT_EQ(gl[0].name.rfind("Vantric Engine", 0), 0u) << gl[0].name;
    }
}

TEST(SettingsWindow, QuittingOpensNoOpenGlWindow) {
    enum How { ESCAPE, CLOSE };
    for (How how : {ESCAPE, CLOSE}) {
        SCOPED_TRACE(how == ESCAPE ? "Escape" : "window closed");
        XWatch* watch = x_watch_start();
        ASSERT_NE(watch, nullptr);
        PlayerSession session = player_spawn(vt_test_tmpdir());
        bool found = player_find_window(&session);
        if (found) {
            // Settings changed first do not matter.
            EXPECT_TRUE(player_click(&session, player_resolution_entry(2)));
            EXPECT_TRUE(player_until_gone(&session, [&session, how] {
                return how == ESCAPE ? player_key(&session, "Escape") : player_close_window(&session);
            }));
        } else {
            // Same as in the case above: a player whose window was never found is killed so the
            // wait and the watch both end.
            kill(vt_test_pid(session.process), SIGKILL);
        }
        VtRun run = player_wait(&session, 20000);
        std::vector<XWindowSeen> seen = x_watch_stop(watch);
        ASSERT_TRUE(found);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, "Vantric Engine v1.6\n") << describe(run);
        bool settings_seen = false;
        // Every window that was mapped must have the settings size, and at least one must appear.
        for (const XWindowSeen& w : seen) {
            if (!w.mapped) continue;
            EXPECT_EQ(w.width, W);
            EXPECT_EQ(w.height, H);
            settings_seen = true;
        }
        EXPECT_TRUE(settings_seen);
        EXPECT_TRUE(mapped_after_settings(seen).empty());
    }
}

}  // namespace
