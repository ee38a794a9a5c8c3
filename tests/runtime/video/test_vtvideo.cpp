/*
 * Tests the video layer three ways: vtvideo_report_caps fed with made-up feature records, children
 * that open the settings window and then the OpenGL window under environment overrides, and a
 * fixture that drives the settings window's input and pixels from outside through xdotool and xwd.
 * The report tests compare stdout byte for byte against framed line lists built by framed and
 * joined, and the record through caps_text. Child runs go through vt_test_rerun_self with
 * VT_VIDEO_SETTINGS, and the parent picks result, settings and caps lines out of their output. In
 * this process the settings window is opened before the OpenGL context, and every window test ends
 * in vtvideo_shutdown, so the next test starts with no window.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "player_support.h"
#include "runtime/base/log.h"
#include "runtime/video/vtvideo.h"
#include "runtime/video/video_sdl/vtvideo_sdl.h"
#include "vt_test.h"

namespace {

// Printed as the first and last line of every successful capability report.
const char* const kRule = "==========================================================================";

// Takes the lines by value and wraps them in the rule, so {"a"} becomes {rule, "a", rule}. A fatal
// failure prints no frame.
std::vector<std::string> framed(std::vector<std::string> lines) {
    lines.insert(lines.begin(), kRule);
    lines.push_back(kRule);
    return lines;
}

// Ends each line with a newline, as the log does, so the text compares with captured stdout byte
// for byte. An empty list gives "". The same helper also joins env strings into test labels.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Every feature on and 8 units. Each case switches features off from here. The tables expect at
// most 4 units in the record, so 8 shows as "units 4".
GlFeatures full_features() {
    GlFeatures f = {};
    f.version_1_3 = f.version_1_5 = f.version_2_1 = 1;
    f.vertex_buffer_object = f.pixel_buffer_object = f.non_power_of_two = f.framebuffer_object = 1;
    f.nv_combine4 = f.ati_combine3 = 1;
    f.max_texture_units = 8;
    return f;
}

// The same line the OpenGL child prints, so the report tests and has_line in the child tests match
// one format. snprintf cuts anything past 95 characters.
std::string caps_text(const GlCaps& c) {
    char text[96];
    std::snprintf(text, sizeof text, "vbo %d pbo %d npot %d units %d nv %d ati %d fbo %d", c.vbo, c.pbo, c.npot,
                  c.texture_units, c.nv_combine4, c.ati_combine3, c.fbo);
    return text;
}

// The report and the record, from a filled-in feature record.
TEST(VtVideoReport, LinesAndCapsTable) {
    // flags go to vtvideo_report_caps; edit takes features away from full_features; lines are the
    // expected report between the rules; caps is the expected record as caps_text prints it.
    struct Case {
        const char* name;
        uint8_t flags;
        void (*edit)(GlFeatures*);
        std::vector<std::string> lines;
        const char* caps;
    };
    // Expected in place of "PBO support detected." when version_2_1 is off and VIDEO_FORCE_PBO is
    // not set.
    const std::string pbo_slow =
        "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i disable it. Use -forcepbo "
        "to enable it.";
    // From the table: VBO shows only when VIDEO_VBO is set ("No VBO support." if the extension is
    // absent). VIDEO_GLSL clears both combiner fields even when offered. VIDEO_FORCE_PBO overrides
    // the version test but not a missing extension.
    const Case cases[] = {
        {"all, GLSL",
         VIDEO_VBO | VIDEO_GLSL,
         [](GlFeatures*) {},
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders."},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"combiners, NV",
         VIDEO_VBO,
         [](GlFeatures*) {},
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using 4 texture units + NV_texture_env_combine4."},
         "vbo 1 pbo 1 npot 1 units 4 nv 1 ati 0 fbo 1"},
        {"combiners, ATI only",
         VIDEO_VBO,
         [](GlFeatures* f) { f->nv_combine4 = 0; },
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using 4 texture units + ATI_texture_env_combine3."},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 1 fbo 1"},
        {"combiners, neither",
         VIDEO_VBO,
         [](GlFeatures* f) {
             f->nv_combine4 = 0;
             f->ati_combine3 = 0;
         },
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using 4 texture units"},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"two units",
         0,
         [](GlFeatures* f) { f->max_texture_units = 2; },
         {"PBO support detected.", "NPOT texture support detected.", "EXT_framebuffer_object support detected.",
          "Using 2 texture units + NV_texture_env_combine4."},
         "vbo 0 pbo 1 npot 1 units 2 nv 1 ati 0 fbo 1"},
        {"VBO extension missing",
         VIDEO_VBO | VIDEO_GLSL,
         [](GlFeatures* f) { f->vertex_buffer_object = 0; },
         {"No VBO support.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders."},
         "vbo 0 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"VBO not chosen",
         VIDEO_GLSL,
         [](GlFeatures*) {},
         {"PBO support detected.", "NPOT texture support detected.", "EXT_framebuffer_object support detected.",
          "Using GLSL shaders."},
         "vbo 0 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"no FBO, no NPOT",
         VIDEO_GLSL,
         [](GlFeatures* f) {
             f->framebuffer_object = 0;
             f->non_power_of_two = 0;
         },
         {"PBO support detected.", "No NPOT texture support.", "No EXT_framebuffer_object support.",
          "Using GLSL shaders."},
         "vbo 0 pbo 1 npot 0 units 4 nv 0 ati 0 fbo 0"},
        {"below 2.1",
         VIDEO_GLSL,
         [](GlFeatures* f) { f->version_2_1 = 0; },
         {pbo_slow, "NPOT texture support detected.", "EXT_framebuffer_object support detected.",
          "Using GLSL shaders."},
         "vbo 0 pbo 0 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"below 2.1, forced",
         VIDEO_GLSL | VIDEO_FORCE_PBO,
         [](GlFeatures* f) { f->version_2_1 = 0; },
         {"PBO support detected.", "NPOT texture support detected.", "EXT_framebuffer_object support detected.",
          "Using GLSL shaders."},
         "vbo 0 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"no PBO extension, forced",
         VIDEO_GLSL | VIDEO_FORCE_PBO,
         [](GlFeatures* f) { f->pixel_buffer_object = 0; },
         {"No PBO support.", "NPOT texture support detected.", "EXT_framebuffer_object support detected.",
          "Using GLSL shaders."},
         "vbo 0 pbo 0 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {"1.3 without 1.5",
         VIDEO_VBO,
         [](GlFeatures* f) {
             // With 1.5 and 2.1 off, VBO is still reported but PBO falls to the slow line, and 3
             // units with ATI only gives "units 3 nv 0 ati 1".
             f->version_1_5 = 0;
             f->version_2_1 = 0;
             f->max_texture_units = 3;
             f->nv_combine4 = 0;
         },
         {"VBO support detected.", pbo_slow, "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using 3 texture units + ATI_texture_env_combine3."},
         "vbo 1 pbo 0 npot 1 units 3 nv 0 ati 1 fbo 1"},
    };
    for (const Case& c : cases) {
        GlFeatures features = full_features();
        c.edit(&features);
        GlCaps caps;
        // A pattern no field would hold, so any field the report leaves unwritten breaks the
        // caps_text comparison.
        std::memset(&caps, 0xAA, sizeof caps);
        log_flush_repeats();  // each case a run of its own: no line held back
        // Captured only after the flush above, so lines from earlier cases cannot leak into this
        // case's text.
        testing::internal::CaptureStdout();
        int result = vtvideo_report_caps(c.flags, &features, &caps);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(out, joined(framed(c.lines))) << c.name;
        EXPECT_EQ(caps_text(caps), c.caps) << c.name;
    }
}

TEST(VtVideoReport, BelowOpenGl13IsFatal) {
    GlFeatures features = full_features();
    features.version_1_3 = 0;
    GlCaps caps;
    // The 0xAA fill shows that on this failure the report itself sets vbo, pbo and fbo to zero,
    // prints only the error line with no rules, and returns 1.
    std::memset(&caps, 0xAA, sizeof caps);
    testing::internal::CaptureStdout();
    int result = vtvideo_report_caps(VIDEO_VBO | VIDEO_GLSL, &features, &caps);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, "Error: OpenGL 1.3 required, please install a proper OpenGL driver.\n");
    EXPECT_EQ(caps.vbo, 0);
    EXPECT_EQ(caps.pbo, 0);
    EXPECT_EQ(caps.fbo, 0);
}

// Child: the settings window, then the OpenGL window with the settings in
// VT_VIDEO_SETTINGS ("width height aspect flags"); prints what came back.
TEST(VtVideoChild, DISABLED_OpenGlWindow) {
    const char* text = std::getenv("VT_VIDEO_SETTINGS");
    ASSERT_NE(text, nullptr);
    VideoSettings settings = {};
    unsigned flags = 0;
    // Flags are read as hex; the parent formats them with %x, so "11" here is 0x11.
    ASSERT_EQ(std::sscanf(text, "%u %u %f %x", &settings.width, &settings.height, &settings.aspect, &flags), 4);
    settings.flags = static_cast<uint8_t>(flags);
    vt_test_display();
    // The settings window comes first, as in the player; the OpenGL window is created after it.
    ASSERT_EQ(vtvideo_open_launcher_window(460, 384), 0);
    GlCaps caps = {};
    int result = vtvideo_create_opengl_context(&settings, &caps);
    // Prints the settings after the call, which completes zero sizes and tiny aspects. %.8g shows
    // a float aspect such as 1280/720 as 1.7777778.
    std::printf("result %d\nsettings %u %u %.8g\n%s\n", result, settings.width, settings.height,
                static_cast<double>(settings.aspect), caps_text(caps).c_str());
    // stdout to a pipe is block-buffered, so it is flushed before shutdown so the lines reach the
    // parent in order.
    std::fflush(stdout);
    vtvideo_shutdown();
}

// status is the child's exit code; output holds the child's output.
struct ChildRun {
    int status;
    std::string output;
};

// env is taken by value, so appending the settings leaves the caller's case table unchanged.
ChildRun open_gl_window(const std::string& settings, std::vector<std::string> env) {
    env.push_back("VT_VIDEO_SETTINGS=" + settings);
    ChildRun run;
    run.status = vt_test_rerun_self("VtVideoChild.DISABLED_OpenGlWindow", env, &run.output);
    return run;
}

// Whole-line equality over player_lines, so "result 0" does not match a line that only contains
// it.
bool has_line(const std::string& output, const std::string& line) {
    for (const std::string& l : player_lines(output))
        if (l == line) return true;
    return false;
}

// The real driver (llvmpipe), its features taken away by Mesa's overrides.
TEST(VtVideoGl, CapabilityReportUnderMesaOverrides) {
    struct Case {
        std::vector<std::string> env;
        unsigned flags;
        std::vector<std::string> lines;
        const char* caps;
    };
    const std::string pbo_slow =
        "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i disable it. Use -forcepbo "
        "to enable it.";
    // Every override case keeps FBO, so this line is the same in each expected report.
    const std::string tail_fbo = "EXT_framebuffer_object support detected.";
    // Each case takes features from the real driver with Mesa's version or extension overrides;
    // the expectations follow the same rules as the made-up records above.
    const Case cases[] = {
        {{},
         VIDEO_VBO | VIDEO_GLSL,
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.", tail_fbo,
          "Using GLSL shaders."},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {{},
         VIDEO_VBO,
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.", tail_fbo,
          "Using 4 texture units + NV_texture_env_combine4."},
         "vbo 1 pbo 1 npot 1 units 4 nv 1 ati 0 fbo 1"},
        {{},
         VIDEO_GLSL,
         {"PBO support detected.", "NPOT texture support detected.", tail_fbo, "Using GLSL shaders."},
         "vbo 0 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {{"MESA_EXTENSION_OVERRIDE=-GL_NV_texture_env_combine4"},
         VIDEO_VBO,
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.", tail_fbo,
          "Using 4 texture units + ATI_texture_env_combine3."},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 1 fbo 1"},
        {{"MESA_EXTENSION_OVERRIDE=-GL_NV_texture_env_combine4 -GL_ATI_texture_env_combine3"},
         VIDEO_VBO,
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.", tail_fbo,
          "Using 4 texture units"},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {{"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_EXTENSION_OVERRIDE=-GL_ARB_pixel_buffer_object"},
         VIDEO_GLSL,
         {"No PBO support.", "NPOT texture support detected.", tail_fbo, "Using GLSL shaders."},
         "vbo 0 pbo 0 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {{"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two"},
         VIDEO_GLSL,
         {"PBO support detected.", "No NPOT texture support.", tail_fbo, "Using GLSL shaders."},
         "vbo 0 pbo 1 npot 0 units 4 nv 0 ati 0 fbo 1"},
        {{"MESA_GL_VERSION_OVERRIDE=2.0"},
         VIDEO_GLSL | VIDEO_VBO,
         {"VBO support detected.", pbo_slow, "NPOT texture support detected.", tail_fbo, "Using GLSL shaders."},
         "vbo 1 pbo 0 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {{"MESA_GL_VERSION_OVERRIDE=2.0"},
         VIDEO_GLSL | VIDEO_VBO | VIDEO_FORCE_PBO,
         {"VBO support detected.", "PBO support detected.", "NPOT texture support detected.", tail_fbo,
          "Using GLSL shaders."},
         "vbo 1 pbo 1 npot 1 units 4 nv 0 ati 0 fbo 1"},
        {{"MESA_GL_VERSION_OVERRIDE=1.4"},
         VIDEO_VBO,
         {"VBO support detected.", pbo_slow, "NPOT texture support detected.", tail_fbo,
          "Using 4 texture units + NV_texture_env_combine4."},
         "vbo 1 pbo 0 npot 1 units 4 nv 1 ati 0 fbo 1"},
    };
    for (const Case& c : cases) {
        char settings[64];
        // A fixed 320x240 window; only the flags change, and they are written in hex to match the
        // child's %x.
        std::snprintf(settings, sizeof settings, "320 240 1.3333334 %x", c.flags);
        ChildRun run = open_gl_window(settings, c.env);
        std::string label = joined(c.env) + "flags " + std::to_string(c.flags);
        EXPECT_EQ(run.status, 0) << label << run.output;
        // player_report pulls the framed report out of the child's output; both sides are joined
        // so a mismatch prints as text.
        EXPECT_EQ(joined(player_report(run.output)), joined(framed(c.lines))) << label << run.output;
        EXPECT_TRUE(has_line(run.output, "result 0")) << label << run.output;
        EXPECT_TRUE(has_line(run.output, c.caps)) << label << run.output;
    }
}

// Each way the OpenGL window can fail: the fatal text, result 1, no report.
TEST(VtVideoGl, OpenGlWindowFailures) {
    // Printed once when the first context attempt fails and flags 15 are given instead of 11,
    // before the second attempt.
    const std::string retry = "Failed to create opengl context, trying without antialiasing.";
    struct Case {
        const char* settings;
        std::vector<std::string> env;
        std::vector<std::string> lines;  // the log lines before "result"
    };
    // A version below 1.3, a size SDL refuses, and a GL library that does not load; each with and
    // without the flag that adds the retry.
    const Case cases[] = {
        {"320 240 1.3333334 11",
         {"MESA_GL_VERSION_OVERRIDE=1.2"},
         {"Error: OpenGL 1.3 required, please install a proper OpenGL driver."}},
        // Larger than SDL allows; a 320x240 window still opens.
        {"16385 16385 1 11", {}, {"Error: failed to create opengl context, please try another resolution."}},
        {"16385 16385 1 15", {}, {retry, "Error: failed to create opengl context, please try another resolution."}},
        {"320 240 1 11",
         {"SDL_OPENGL_LIBRARY=/nonexistent/libGL.so"},
         {"Error: failed to create opengl context, please install OpenGL driver."}},
        {"320 240 1 15",
         {"SDL_OPENGL_LIBRARY=/nonexistent/libGL.so"},
         {retry, "Error: failed to create opengl context, please install OpenGL driver."}},
    };
    for (const Case& c : cases) {
        ChildRun run = open_gl_window(c.settings, c.env);
        std::string label = std::string(c.settings) + " " + joined(c.env);
        EXPECT_EQ(run.status, 0) << label << run.output;
        std::vector<std::string> lines = player_lines(run.output), before;
        // Keeps what the video layer logged before "result 1": gtest's bracketed lines and its
        // "Running main" and "Note:" lines are skipped.
        for (size_t i = 0; i < lines.size() && lines[i] != "result 1"; i++)
            if (lines[i].rfind("[", 0) != 0 && lines[i].rfind("Running main", 0) != 0 &&
                lines[i].rfind("Note:", 0) != 0)
                before.push_back(lines[i]);
        EXPECT_EQ(before, c.lines) << label << run.output;
        EXPECT_TRUE(has_line(run.output, "result 1")) << label << run.output;
        // Failure paths print the error instead of the framed report.
        EXPECT_TRUE(player_report(run.output).empty()) << label << run.output;
    }
}

// Whether the display and driver give a window of two samples per pixel
// (llvmpipe does, softpipe does not), asked as the video layer asks.
bool multisampling_offered() {
    vt_test_display();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // The same request the video layer makes when antialiasing is asked for: one multisample
    // buffer of two samples.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    const bool offered = window != nullptr;
    if (window) SDL_DestroyWindow(window);
    // Resets the GL attributes so the probe does not leave multisampling requested for later
    // windows in this process.
    SDL_GL_ResetAttributes();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return offered;
}

// Antialiasing: no retry where multisampling is offered; otherwise one retry
// without it, then the usual report.
TEST(VtVideoGl, AntialiasingRetriesOnlyWithoutMultisampling) {
    // Probed here in the parent, on the same display and driver the child will use.
    const bool offered = multisampling_offered();
    ChildRun run = open_gl_window("320 240 1 15", {});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has_line(run.output, "result 0")) << run.output;
    EXPECT_EQ(has_line(run.output, "Failed to create opengl context, trying without antialiasing."), !offered)
        << run.output;
    // "Success! :)" appears only when the retry ran, so it goes with the retry line.
    EXPECT_EQ(has_line(run.output, "Success! :)"), !offered) << run.output;
    // Five report lines plus the two rules.
    EXPECT_EQ(player_report(run.output).size(), 7u) << run.output;
}

// Zero sizes take the desktop's (the tests' display is 1280x720); a near-zero
// aspect becomes width / height in single precision.
TEST(VtVideoGl, SettingsCompletedFromTheDesktop) {
    struct Case {
        const char* in;
        const char* out;
    };
    // If either size is zero, both come from the desktop, so "0 600" becomes 1280x720. Aspect 0
    // becomes 1280/720 = 1.7777778. Aspect 0.0009 is replaced by 800/600 = 1.3333334, while 0.001
    // is kept.
    const Case cases[] = {
        {"0 0 0 11", "settings 1280 720 1.7777778"},         {"0 0 1.6 11", "settings 1280 720 1.6"},
        {"1280 0 0 11", "settings 1280 720 1.7777778"},      {"0 600 1.3333334 11", "settings 1280 720 1.3333334"},
        {"800 600 0.0009 11", "settings 800 600 1.3333334"}, {"640 480 0.001 11", "settings 640 480 0.001"},
    };
    for (const Case& c : cases) {
        ChildRun run = open_gl_window(c.in, {});
        EXPECT_EQ(run.status, 0) << c.in << run.output;
        EXPECT_TRUE(has_line(run.output, "result 0")) << c.in << run.output;
        EXPECT_TRUE(has_line(run.output, c.out)) << c.in << run.output;
    }
}

// The settings window on the tests' display, with SDL's queue emptied.
struct LauncherWindow : ::testing::Test {
    // The X window id as xdotool prints it, passed back to xdotool and xwd.
    std::string window;
    void SetUp() override {
        vt_test_display();
        ASSERT_EQ(vtvideo_open_launcher_window(460, 384), 0);
        // --sync waits until a visible window with exactly this title exists.
        VtRun found = vt_test_xdotool({"search", "--sync", "--onlyvisible", "--name", "^Vantric Engine v1\\.6$"});
        ASSERT_EQ(found.status, 0) << found.err;
        std::istringstream in(found.out);
        in >> window;
        // Gives the X server time to map and expose the window, then drops those events so each
        // test's polls see only what it causes.
        SDL_Delay(200);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Shuts the layer down after each test, so the next test and PresentBeforeAnyWindow start with
    // no windows.
    void TearDown() override { vtvideo_shutdown(); }
};

// Polls until an event of the kind comes (or two seconds pass).
// Up to 10 s: a loaded machine's X server can be slow to pass an event on.
InputEvent poll_until(uint8_t kind) {
    // If the kind never comes, the last event polled is returned and the caller's check on kind
    // fails. 1000 polls of 10 ms.
    InputEvent e = {INPUT_NONE, 0, 0};
    for (int i = 0; i < 1000; i++) {
        e = vtvideo_poll_input();
        if (e.kind == kind) return e;
        SDL_Delay(10);
    }
    return e;
}

// A window event with only its subtype set, and no window id.
void push_window_event(uint8_t which) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    SDL_PushEvent(&e);
}

TEST_F(LauncherWindow, PollTakesOneEventPerCall) {
    // Read before pushing: the expected coordinates of mouse results come from the mouse state,
    // not from the events.
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 3;  // the position comes from the mouse state, not the event
    e.button.y = 4;
    SDL_PushEvent(&e);
    push_window_event(SDL_WINDOWEVENT_SHOWN);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);

    struct Expect {
        uint8_t kind;
        int32_t x, y;
    };
    // One result per queued event in order. The right button's release counts, SHOWN and the A key
    // give INPUT_NONE, and an empty queue gives INPUT_NONE. Quit and exposed carry 0,0; the others
    // carry the mouse position.
    const Expect expected[] = {
        {INPUT_QUIT, 0, 0},   {INPUT_EXPOSED, 0, 0}, {INPUT_BUTTON_RELEASED, mx, my},
        {INPUT_NONE, mx, my}, {INPUT_NONE, mx, my},  {INPUT_BUTTON_RELEASED, mx, my},
        {INPUT_NONE, mx, my},
    };
    for (const Expect& x : expected) {
        InputEvent got = vtvideo_poll_input();
        EXPECT_EQ(got.kind, x.kind);
        EXPECT_EQ(got.x, x.x);
        EXPECT_EQ(got.y, x.y);
    }
}

TEST_F(LauncherWindow, HeldButtonAndRelease) {
    // Moves to 120,45 inside the window, then presses; the held result must carry that position.
    ASSERT_EQ(vt_test_xdotool({"mousemove", "--window", window, "120", "45", "mousedown", "1"}).status, 0);
    InputEvent held = poll_until(INPUT_BUTTON_HELD);
    EXPECT_EQ(held.kind, INPUT_BUTTON_HELD);
    EXPECT_EQ(held.x, 120);
    EXPECT_EQ(held.y, 45);
    // Held is reported again with no new event, so it comes from the button state, not from the
    // queue.
    EXPECT_EQ(vtvideo_poll_input().kind, INPUT_BUTTON_HELD);  // still down
    ASSERT_EQ(vt_test_xdotool({"mouseup", "1"}).status, 0);
    InputEvent released = poll_until(INPUT_BUTTON_RELEASED);
    EXPECT_EQ(released.kind, INPUT_BUTTON_RELEASED);
    EXPECT_EQ(released.x, 120);
    EXPECT_EQ(released.y, 45);
    // After the release the next poll is INPUT_NONE but still carries the last mouse position.
    InputEvent after = vtvideo_poll_input();
    EXPECT_EQ(after.kind, INPUT_NONE);
    EXPECT_EQ(after.x, 120);
    EXPECT_EQ(after.y, 45);
    // Any button's release counts.
    ASSERT_EQ(vt_test_xdotool({"mousedown", "3", "sleep", "0.1", "mouseup", "3"}).status, 0);
    EXPECT_EQ(poll_until(INPUT_BUTTON_RELEASED).kind, INPUT_BUTTON_RELEASED);
}

TEST_F(LauncherWindow, HeldEscapeQuits) {
    ASSERT_EQ(vt_test_xdotool({"windowfocus", window, "keydown", "Escape"}).status, 0);
    EXPECT_EQ(poll_until(INPUT_QUIT).kind, INPUT_QUIT);
    EXPECT_EQ(vtvideo_poll_input().kind, INPUT_QUIT);  // as long as it is held
    ASSERT_EQ(vt_test_xdotool({"keyup", "Escape"}).status, 0);
    // Once the key is up, polls return INPUT_NONE again.
    EXPECT_EQ(poll_until(INPUT_NONE).kind, INPUT_NONE);
}

// The pixel buffer starts black and is what the window shows.
TEST_F(LauncherWindow, PresentShowsThePixels) {
    uint8_t* pixels = vtvideo_launcher_pixels();
    ASSERT_NE(pixels, nullptr);
    // 460x384 pixels of three bytes each, matching the window opened in SetUp.
    size_t size = 460 * 384 * 3;
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i++) nonzero += pixels[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    // A pattern of x, y and x^y cut to bytes, so a swapped channel or shifted row shows as a
    // difference.
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 460; x++) {
            uint8_t* p = pixels + (static_cast<size_t>(y) * 460 + x) * 3;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
        }
    EXPECT_EQ(vtvideo_present_launcher(), 0);
    // Gives the X server time to draw before the screenshot.
    SDL_Delay(100);
    // Takes the window with xwd and turns it into raw 8-bit RGB. The byte count must match, so the
    // window's content is exactly 460x384.
    VtRun shot = vt_test_run({"/bin/sh", "-c", "xwd -silent -id " + window + " | convert xwd:- -depth 8 rgb:-"}, "");
    ASSERT_EQ(shot.status, 0) << shot.err;
    ASSERT_EQ(shot.out.size(), size);
    size_t differ = 0;
    for (size_t i = 0; i < size; i++) differ += static_cast<uint8_t>(shot.out[i]) != pixels[i];
    EXPECT_EQ(differ, 0u);
}

// The settings window's renderer goes with the OpenGL window; its buffer
// stays until shutdown.
TEST_F(LauncherWindow, PresentAfterTheOpenGlWindowOpens) {
    VideoSettings settings = {320, 240, 1.0f, VIDEO_GLSL};
    GlCaps caps = {};
    // The context prints its capability report; it is captured so it stays out of the test's own
    // output.
    testing::internal::CaptureStdout();
    int result = vtvideo_create_opengl_context(&settings, &caps);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0);
    EXPECT_NE(vtvideo_launcher_pixels(), nullptr);
    // Presenting now returns 1 while the pixel buffer is still there: the renderer went with the
    // OpenGL window.
    EXPECT_EQ(vtvideo_present_launcher(), 1);
    vtvideo_swap_buffers();
    VtRun found = vt_test_xdotool({"search", "--onlyvisible", "--name", "^Vantric Engine v1\\.6$"});
    std::istringstream in(found.out);
    std::string id;
    in >> id;
    // The OpenGL window is a new X window with the settings window's title.
    EXPECT_NE(id, window);  // a window of its own, with the same title
    EXPECT_FALSE(id.empty());
    vtvideo_shutdown();
    // Shutdown frees the buffer; presenting still returns 1.
    EXPECT_EQ(vtvideo_launcher_pixels(), nullptr);
    EXPECT_EQ(vtvideo_present_launcher(), 1);
}

// Child: opens the settings window in the environment it was given.
TEST(VtVideoChild, DISABLED_LauncherWindow) {
    // Prints only the result, which the parent looks for as a whole line.
    std::printf("result %d\n", vtvideo_open_launcher_window(460, 384));
    std::fflush(stdout);
    vtvideo_shutdown();
}

// A driver without a screen counts as video only when SDL_VIDEODRIVER names it.
TEST(VtVideo, DriverWithoutAScreenOnlyByName) {
    // env is applied to the child; result is the value vtvideo_open_launcher_window must return
    // there.
    struct Case {
        std::vector<std::string> env;
        int result;
    };
    const Case cases[] = {
        {{}, 0},                                     // the tests' display
        {{"DISPLAY=", "SDL_VIDEODRIVER="}, 1},       // falls back to offscreen
        {{"DISPLAY=:4999", "SDL_VIDEODRIVER="}, 1},  // a display that is gone
        {{"DISPLAY=", "SDL_VIDEODRIVER=offscreen"}, 0},
        {{"DISPLAY=", "SDL_VIDEODRIVER=dummy"}, 0},
        {{"DISPLAY=", "SDL_VIDEODRIVER=x11,offscreen"}, 0},  // named in a list
        {{"DISPLAY=:4999", "SDL_VIDEODRIVER=x11"}, 1},       // SDL video does not start
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        // Cleared so SDL cannot pick Wayland and skip the cases built on DISPLAY.
        env.push_back("WAYLAND_DISPLAY=");
        // What SDL's screenless drivers keep at exit has stacks the leak
        // checker cannot name; the child is about the result only.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::string output;
        int status = vt_test_rerun_self("VtVideoChild.DISABLED_LauncherWindow", env, &output);
        std::string label;
        // Only the case's own variables go in the label, not the two added to every run.
        for (const std::string& e : c.env) label += e + " ";
        EXPECT_EQ(status, 0) << label << output;
        EXPECT_NE(output.find("result " + std::to_string(c.result) + "\n"), std::string::npos) << label << output;
    }
}

// Holds only because each earlier test in this process ended with vtvideo_shutdown: with no
// window, there is no buffer and presenting returns 1.
TEST(VtVideo, PresentBeforeAnyWindow) {
    EXPECT_EQ(vtvideo_launcher_pixels(), nullptr);
    EXPECT_EQ(vtvideo_present_launcher(), 1);
}

}  // namespace
