// Test helpers: a display of the tests' own, GL contexts and pixel read-back,
// running programs in a scratch folder, input injection, package making.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/video/vtvideo.h"
#include "vt_package.h"

// The process's own Xvfb (1280x720x24, started on first use, stopped at
// exit); children started through vt_test_run inherit it. Returns ":N".
const char* vt_test_display();
// A separate Xvfb of the given size, stopped at exit. Returns ":N".
std::string vt_test_start_display(int width, int height);

// A hidden SDL window with a current GL context and GLEW initialised.
struct VtGl {
    SDL_Window* window;
    SDL_GLContext context;
    int width, height;
};
bool vt_test_gl_open(VtGl* gl, int width, int height);
void vt_test_gl_close(VtGl* gl);
// RGB bytes of the given rectangle of the current read buffer, rows bottom-up.
std::vector<uint8_t> vt_test_read_rgb(int x, int y, int width, int height);
// The capabilities of a full llvmpipe context as the video layer reports them.
GlCaps vt_test_full_caps();

// A guard against a hang of ms milliseconds (measured on an idle machine),
// scaled for this build: a busy machine, a sanitizer or an emulator makes
// every step slower, and a guard only ends a run that would never end.
int vt_test_guard_ms(int ms);

struct VtRun {
    int status;      // exit status, or 128 + signal
    bool timed_out;  // killed after the timeout
    std::string out;
    std::string err;
    uint64_t peak_bytes;  // the program's peak resident size (the emulator's, behind one)
};

// Runs argv[0] with argv in cwd; env entries "NAME=value" are added (or, as
// "NAME=", removed); timeout_ms is a guard (vt_test_guard_ms). DISPLAY is the test display unless env sets it. A
// program of this build runs through the build's emulator, if it has one.
VtRun vt_test_run(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::vector<std::string>& env = {}, int timeout_ms = 60000);

// argv as vt_test_run starts it: behind the build's emulator when argv[0] is
// a program of this build and the build has one.
std::vector<std::string> vt_test_command(const std::vector<std::string>& argv);

// File permissions hold for this process even as root while this lives: the
// capabilities that override them leave its effective set, and come back.
struct VtPermissionsHold {
    VtPermissionsHold();
    ~VtPermissionsHold();
    uint32_t saved[2];
    bool dropped;
};
// Words to put before a command so that file permissions hold for it even
// as root (setpriv without those capabilities); none for other users.
std::vector<std::string> vt_test_permissions_hold_prefix();

// The same, started in the background so a test can drive it meanwhile.
struct VtProcess;
VtProcess* vt_test_spawn(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env = {});
VtRun vt_test_wait(VtProcess* process, int timeout_ms = 60000);
int vt_test_pid(const VtProcess* process);

// Runs one test of this test program again in a child process with extra
// environment (for GL capabilities that Mesa must see before a context
// exists). Name the child test DISABLED_...; returns its exit status.
int vt_test_rerun_self(const std::string& gtest_filter, const std::vector<std::string>& env,
                       std::string* output = nullptr);

// xdotool on the test display.
VtRun vt_test_xdotool(const std::vector<std::string>& args, int timeout_ms = 20000);

// A new empty folder under the system's temporary directory, removed with
// its contents when the test program ends.
std::string vt_test_tmpdir();
std::string vt_test_player();                       // the vtdemo_linux64 program
std::string vt_test_tool(const std::string& name);  // a program of tools/
std::string vt_test_source(const std::string& relative);

bool vt_test_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool vt_test_write_text(const std::string& path, const std::string& text);
std::vector<uint8_t> vt_test_read_file(const std::string& path);

// A package of vt_test_package written to path.
bool vt_test_write_package(const std::string& path, const VtEntries& entries);
