// The EGL video layer: the context and settings from the display, the fixed
// capabilities, the console keyboard on a pseudo-terminal or a pipe, and the
// checks that stop a failed start. Each case runs in a child process of its
// own (the layer's state, standard input and the environment are per run).
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <dirent.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rpi_gles/vtvideo_egl.h"
#include "runtime/video/vtvideo.h"
#include "vt_test.h"

namespace {

// Runs one child test; the leak checker stays out of it (what SDL's and
// Mesa's drivers keep at exit has stacks it cannot name).
int run_child(const std::string& name, std::vector<std::string> env, std::string* out) {
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return vt_test_rerun_self(name, env, out);
}

// Whether a thread of this process carries the name (cut to 15 bytes).
bool thread_alive(const std::string& name) {
    std::string cut = name.substr(0, 15);
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool found = false;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == cut) found = true;
    }
    closedir(tasks);
    return found;
}

bool wait_for(bool (*done)(), int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(timeout_ms));
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Polls for a while; true when any poll asked to quit.
bool quit_polled(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (vtvideo_poll_input().kind == INPUT_QUIT) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool console_thread_alive() { return thread_alive("vtvideo_getchar_thread"); }
bool console_thread_gone() { return !thread_alive("vtvideo_getchar_thread"); }

bool canonical(int fd) {
    termios t;
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON);
}

const char* case_name() {
    const char* name = std::getenv("VT_CASE");
    return name ? name : "";
}

}  // namespace

// --- children ------------------------------------------------------------

TEST(RpiGlesVideoChild, DISABLED_Context) {
    VideoSettings settings = {640, 480, 0.5f, VIDEO_MUSIC | VIDEO_VBO};
    GlCaps caps;
    std::memset(&caps, 0xAA, sizeof caps);
    ASSERT_EQ(vtvideo_create_opengl_context(&settings, &caps), 0);
    EXPECT_EQ(settings.width, 1920u);
    EXPECT_EQ(settings.height, 1080u);
    EXPECT_EQ(settings.aspect, 1920.0f / 1080.0f);
    EXPECT_NEAR(settings.aspect, 1.7777778f, 1e-7);
    EXPECT_EQ(settings.flags, VIDEO_MUSIC | VIDEO_VBO | VIDEO_GLSL);
    const uint8_t fixed[7] = {1, 0, 1, 4, 0, 0, 1};  // vbo pbo npot units nv ati fbo
    EXPECT_EQ(std::memcmp(&caps, fixed, sizeof fixed), 0);

    // A current OpenGL ES 2 context on a window of the display's size,
    // cleared but not yet swapped.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("OpenGL ES", 0), 0u) << version;
    uint8_t corner[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    uint8_t far_corner[4] = {};
    glReadPixels(1919, 1079, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, far_corner);
    EXPECT_EQ(glGetError(), 0u);
    for (const uint8_t* p : {corner, far_corner}) {
        EXPECT_EQ(p[0], 38);
        EXPECT_EQ(p[1], 64);
        EXPECT_EQ(p[2], 89);
    }
    vtvideo_swap_buffers();
    vtvideo_shutdown();
}

TEST(RpiGlesVideoChild, DISABLED_Input) {
    // VT_CASE: "pty" or "pty-sdl" (standard input a pseudo-terminal, console
    // or SDL input expected), "pipe" (a pipe with a few bytes, then its end),
    // "pty-hangup" (the terminal goes away).
    std::string kind = case_name();
    int master = -1, slave = -1, pipe_fds[2] = {-1, -1};
    if (kind == "pipe") {
        ASSERT_EQ(pipe(pipe_fds), 0);
        ASSERT_EQ(dup2(pipe_fds[0], 0), 0);
    } else {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(dup2(slave, 0), 0);
        ASSERT_TRUE(canonical(0));
    }
    termios before = {};
    if (master >= 0) tcgetattr(0, &before);

    vtvideo_init_input();
    bool console = kind != "pty-sdl";
    // (The thread names itself once it runs.)
    EXPECT_EQ(wait_for(console_thread_alive, console ? 5000 : 100), console);
    // The terminal is set up before vtvideo_init_input returns.
    if (master >= 0) {
        EXPECT_EQ(canonical(0), !console);
    }
    EXPECT_FALSE(quit_polled(100));

    if (kind == "pty") {
        ASSERT_EQ(write(master, "ab\x1b", 3), 3);
        EXPECT_TRUE(quit_polled(5000));
        EXPECT_TRUE(wait_for(console_thread_gone, 5000));
    } else if (kind == "pty-sdl") {
        ASSERT_EQ(write(master, "\x1b", 1), 1);
        EXPECT_FALSE(quit_polled(200));
    } else if (kind == "pipe") {
        ASSERT_EQ(write(pipe_fds[1], "xy", 2), 2);
        close(pipe_fds[1]);
        EXPECT_TRUE(wait_for(console_thread_gone, 5000));
        EXPECT_FALSE(quit_polled(200));
    } else if (kind == "pty-hangup") {
        close(master);
        master = -1;
        EXPECT_TRUE(wait_for(console_thread_gone, 5000));
        EXPECT_FALSE(quit_polled(200));
    } else {
        FAIL() << "unknown case " << kind;
    }
    vtvideo_shutdown();
    if (master >= 0) {
        termios after = {};
        ASSERT_EQ(tcgetattr(0, &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    }
}

// --- the cases -----------------------------------------------------------

TEST(RpiGlesVideo, SettingsAndCapsFromTheDisplay) {
    std::string display = vt_test_start_display(1920, 1080);
    ASSERT_FALSE(display.empty());
    std::string out;
    EXPECT_EQ(run_child("RpiGlesVideoChild.DISABLED_Context", {"DISPLAY=" + display}, &out), 0) << out;
}

TEST(RpiGlesVideo, InputThroughSdlOrTheConsole) {
    struct Case {
        const char* name;
        const char* kind;
        std::vector<std::string> env;
    };
    const std::string display = std::string("DISPLAY=") + vt_test_display();
    const Case cases[] = {
        {"Escape typed on the console", "pty", {"SDL_VIDEODRIVER=nosuchdriver"}},
        {"no display: SDL's fallback is not input", "pty", {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}},
        {"end of input does not quit", "pipe", {"SDL_VIDEODRIVER=nosuchdriver"}},
        {"a terminal that goes away does not quit", "pty-hangup", {"SDL_VIDEODRIVER=nosuchdriver"}},
        {"SDL input on the display leaves the terminal alone", "pty-sdl", {display, "SDL_VIDEODRIVER="}},
        {"a fallback driver named by the viewer is input",
         "pty-sdl",
         {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back(std::string("VT_CASE=") + c.kind);
        std::string out;
        EXPECT_EQ(run_child("RpiGlesVideoChild.DISABLED_Input", env, &out), 0) << c.name << "\n" << out;
    }
}

TEST(RpiGlesVideo, FailedStepStopsWithTheAssertionReport) {
    struct Case {
        std::vector<std::string> env;
        const char* file;  // where the check stands: the shared EGL steps or the Pi's own
        const char* expression;
    };
    const std::string display = std::string("DISPLAY=") + vt_test_display();
    const Case cases[] = {
        {{"DISPLAY=", "WAYLAND_DISPLAY="}, "vtvideo_egl_common.cpp:", "EGL_FALSE != result"},
        {{display, "VT_HOST_FAIL=graphics_get_display_size"}, "rpi_gles/vtvideo_egl.cpp:", "success >= 0"},
        {{display, "VT_HOST_FAIL=vc_dispmanx_element_add"},
         "vtvideo_egl_common.cpp:",
         "state.surface != EGL_NO_SURFACE"},
    };
    for (const Case& c : cases) {
        std::string out;
        int status = run_child("RpiGlesVideoChild.DISABLED_Context", c.env, &out);
        EXPECT_EQ(status, 128 + SIGABRT) << c.expression << "\n" << out;
        EXPECT_NE(out.find(c.file), std::string::npos) << out;
        std::string tail = std::string(": vtvideo_create_opengl_context: Assertion `") + c.expression + "' failed.\n";
        EXPECT_NE(out.find(tail), std::string::npos) << out;
    }
}
