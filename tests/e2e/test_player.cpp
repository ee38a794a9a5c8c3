#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "player_support.h"
#include "vt_test.h"

namespace {

const std::string kRule(74, '=');
const std::string kPboSlow =
    "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i disable it. Use -forcepbo to "
    "enable it.";

std::string describe(const VtRun& run) {
    return "status " + std::to_string(run.status) + (run.timed_out ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

std::vector<std::string> framed(std::vector<std::string> lines) {
    lines.insert(lines.begin(), kRule);
    lines.push_back(kRule);
    return lines;
}

// No package in the folder: the OpenGL window opens, reports and the run ends.
TEST(Player, NoPackageReportsAndEndsCleanly) {
    std::string dir = vt_test_tmpdir();
    VtRun run = player_run(dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> expected = {"Vantric Engine v1.6", "Starting demo!"};
    std::vector<std::string> report =
        framed({"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
                "EXT_framebuffer_object support detected.", "Using GLSL shaders."});
    expected.insert(expected.end(), report.begin(), report.end());
    expected.push_back("Sux... no dpk file.");
    EXPECT_EQ(player_lines(run.out), expected) << describe(run);
}

// The settings chosen in the window reach the report.
TEST(Player, ChosenSettingsShowInTheReport) {
    struct Case {
        std::vector<PlayerPoint> clicks;
        std::vector<std::string> report;
    };
    const Case cases[] = {
        {{player_vbo_switch},
         {"PBO support detected.", "NPOT texture support detected.", "EXT_framebuffer_object support detected.",
          "Using GLSL shaders."}},
        {{player_renderer_entry(0)},
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using 4 texture units + NV_texture_env_combine4."}},
        {{player_renderer_entry(0), player_vbo_switch, player_vbo_switch, player_renderer_entry(1)},
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders."}},
    };
    for (const Case& c : cases) {
        VtRun run = player_run(vt_test_tmpdir(), c.clicks);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(player_report(run.out), framed(c.report)) << describe(run);
    }
}

// "-forcepbo" is a prefix of nine characters of the first argument.
TEST(Player, ForcePboOnAnOldDriver) {
    struct Case {
        std::vector<std::string> args;
        std::string pbo_line;
    };
    const Case cases[] = {
        {{}, kPboSlow},           {{"-forcepbo"}, "PBO support detected."}, {{"-forcepbox"}, "PBO support detected."},
        {{"-forcepb"}, kPboSlow}, {{"other", "-forcepbo"}, kPboSlow},
    };
    for (const Case& c : cases) {
        VtRun run = player_run(vt_test_tmpdir(), {}, c.args, {"MESA_GL_VERSION_OVERRIDE=2.0"});
        std::string label = c.args.empty() ? "(no argument)" : c.args[0];
        EXPECT_EQ(run.status, 0) << label << describe(run);
        std::vector<std::string> report = player_report(run.out);
        ASSERT_EQ(report.size(), 7u) << label << describe(run);
        EXPECT_EQ(report[1], "VBO support detected.") << label;
        EXPECT_EQ(report[2], c.pbo_line) << label;
    }
}

TEST(Player, OpenGl12IsRefused) {
    VtRun run = player_run(vt_test_tmpdir(), {}, {}, {"MESA_GL_VERSION_OVERRIDE=1.2"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(player_lines(run.out),
              (std::vector<std::string>{"Vantric Engine v1.6", "Starting demo!",
                                        "Error: OpenGL 1.3 required, please install a proper OpenGL driver."}))
        << describe(run);
}

// No OpenGL library: the settings window still opens (its renderer falls back
// to software), then the OpenGL window fails.
TEST(Player, NoOpenGlDriver) {
    const std::string fatal = "Error: failed to create opengl context, please install OpenGL driver.";
    struct Case {
        std::vector<PlayerPoint> clicks;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        // Antialiasing is ticked by default: one retry without it first.
        {{},
         {"Vantric Engine v1.6", "Starting demo!", "Failed to create opengl context, trying without antialiasing.",
          fatal}},
        {{player_antialias_switch}, {"Vantric Engine v1.6", "Starting demo!", fatal}},
    };
    for (const Case& c : cases) {
        VtRun run = player_run(vt_test_tmpdir(), c.clicks, {}, {"SDL_OPENGL_LIBRARY=/nonexistent/libGL.so"});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(player_lines(run.out), c.out) << describe(run);
    }
}

// Quitting in the settings window: status 0, nothing after the banner.
TEST(Player, QuitInTheSettingsWindow) {
    enum How { ESCAPE, CLOSE, TERMINATE };
    for (How how : {ESCAPE, CLOSE, TERMINATE}) {
        PlayerSession session = player_spawn(vt_test_tmpdir());
        ASSERT_TRUE(player_find_window(&session)) << "way " << how;
        bool sent = true;
        if (how == ESCAPE)
            sent = player_until_gone(&session, [&session] { return player_key(&session, "Escape", 300); });
        if (how == CLOSE) sent = player_close_window(&session);
        if (how == TERMINATE) sent = kill(vt_test_pid(session.process), SIGTERM) == 0;
        EXPECT_TRUE(sent) << "way " << how;
        VtRun run = player_wait(&session, 20000);
        EXPECT_FALSE(run.timed_out) << "way " << how;
        EXPECT_EQ(run.status, 0) << "way " << how << describe(run);
        EXPECT_EQ(run.out, "Vantric Engine v1.6\n") << "way " << how << describe(run);
    }
}

// Without a display the settings window cannot open: the banner, then status 0.
TEST(Player, NoDisplayEndsAfterTheBanner) {
    VtRun run = vt_test_run({vt_test_player()}, vt_test_tmpdir(),
                            {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11", "DISPLAY=:4999"}, 30000);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "Vantric Engine v1.6\n") << describe(run);
}

// A user without a graphical session (a console, a remote shell): SDL falls
// back to a driver without a screen, and the run ends after the banner.
TEST(Player, NoGraphicalSessionEndsAfterTheBanner) {
    const std::vector<std::string> cases[] = {
        {},                 // no DISPLAY at all
        {"DISPLAY=:4999"},  // a DISPLAY left over from a session that is gone
    };
    for (const auto& env : cases) {
        VtRun run = player_run_without_display(vt_test_tmpdir(), env);
        std::string label = env.empty() ? "no DISPLAY" : env[0];
        EXPECT_FALSE(run.timed_out) << label;
        EXPECT_EQ(run.status, 0) << label << describe(run);
        EXPECT_EQ(run.out, "Vantric Engine v1.6\n") << label << describe(run);
    }
}

}  // namespace
