// vtdemo_rpi_gles run whole under the tests' Xvfb: its log, Escape through
// SDL and through the console keyboard on a pseudo-terminal, its music at
// 575 ms, a start that stops on a failed check, and the sample to its end.
#include <gtest/gtest.h>

#define STB_VORBIS_HEADER_ONLY
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stb_vorbis.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player_support.h"
#include "vt_demo_xml.h"
#include "vt_music_capture.h"
#include "vt_test.h"

extern char** environ;

namespace {

std::string program() { return std::string(VT_BINARY_DIR) + "/vtdemo_rpi_gles"; }

std::string describe(const VtRun& run) {
    return "status " + std::to_string(run.status) + (run.timed_out ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

// One clip of an empty scene, `length` centiseconds long, and its music.
std::string description(int length, const std::string& music) {
    return "<?xml version=\"1.0\"?>\n<Demo title=\"t\" enable_texture_combiners=\"0\">\n"
           "  <Resources>\n    <Scene name=\"empty\"></Scene>\n  </Resources>\n"
           "  <Timeline>\n    " +
           vx_clip_track(length) + "\n  </Timeline>\n" + music + "</Demo>\n";
}

// A folder holding demo.dpk with the main demo `length` long.
std::string demo_folder(int length, const std::string& music = "") {
    std::string dir = vt_test_tmpdir();
    EXPECT_TRUE(
        vt_test_write_package(dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(description(100, ""))},
                                                  {"demo.xmlz", vt_test_compress_entry(description(length, music))}}));
    return dir;
}

bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// Banner, "Starting demo!", no capability report, the package, any music
// message, the closing line.
void expect_log(const VtRun& run, const char* package, const std::vector<std::string>& music_lines = {}) {
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_EQ(lines.size(), 4u + music_lines.size()) << describe(run);
    EXPECT_EQ(lines[0], "Vantric Engine v1.6");
    EXPECT_EQ(lines[1], "Starting demo!");
    EXPECT_EQ(lines[2], std::string("Found ") + package + ".");
    for (size_t i = 0; i < music_lines.size(); ++i) EXPECT_EQ(lines[3 + i], music_lines[i]);
    EXPECT_TRUE(starts_with(lines.back(), "Average frame rate was ")) << lines.back();
    EXPECT_EQ(run.out.find(std::string(74, '=')), std::string::npos);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- standard input on a pseudo-terminal --------------------------------

struct PtyRun {
    VtRun run;
    bool canonical_after;  // ICANON set on the terminal after the run
    bool unchanged;        // the terminal's modes as before the run
};

struct Sink {
    std::mutex lock;
    std::string text;
    std::string get() {
        std::lock_guard<std::mutex> hold(lock);
        return text;
    }
};

void read_into(int fd, Sink* sink) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> hold(sink->lock);
        sink->text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
}

// Runs the program in cwd with a new pseudo-terminal as standard input;
// `typed` goes to the terminal type_after_ms after the start (the log is
// not flushed line by line, so it cannot tell when). A signal, when given,
// is sent once the program has made the terminal non-canonical.
PtyRun run_on_pty(const std::string& cwd, const std::vector<std::string>& env, const std::string& typed,
                  int type_after_ms, int timeout_ms, int signal_number = 0) {
    PtyRun result = {{-1, false, "", "", 0}, false, false};
    const char* display = vt_test_display();  // started before any descriptor here exists
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios before = {};
    tcgetattr(slave, &before);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    auto set_env = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('=') + 1);
        for (auto it = environment.begin(); it != environment.end();)
            it = starts_with(*it, name) ? environment.erase(it) : it + 1;
        if (entry.size() > name.size()) environment.push_back(entry);
    };
    set_env(std::string("DISPLAY=") + display);
    set_env("SDL_AUDIODRIVER=dummy");
    for (const std::string& e : env) set_env(e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> words = vt_test_command({program()});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        const rlimit no_core = {0, 0};  // SIGQUIT ends it without a core file
        setrlimit(RLIMIT_CORE, &no_core);
        setsid();
        dup2(slave, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {master, slave, out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Sink out_text, err_text;
    std::thread out_reader(read_into, out[0], &out_text);
    std::thread err_reader(read_into, err[0], &err_text);
    auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::milliseconds(vt_test_guard_ms(timeout_ms));
    auto type_at = started + std::chrono::milliseconds(type_after_ms);
    bool typed_yet = typed.empty();
    bool signalled = signal_number == 0;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.run.timed_out = true;
            break;
        }
        termios now = {};
        if (!signalled && tcgetattr(slave, &now) == 0 && !(now.c_lflag & ICANON))
            signalled = kill(pid, signal_number) == 0;
        if (!typed_yet && std::chrono::steady_clock::now() >= type_at) {
            typed_yet = write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
        }
        // Echoed characters are read off so that the terminal never fills.
        pollfd p = {master, POLLIN, 0};
        char sink[256];
        if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) (void)!read(master, sink, sizeof sink);
    }
    out_reader.join();
    err_reader.join();
    result.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.run.out = out_text.get();
    result.run.err = err_text.get();
    termios after_run = {};
    if (tcgetattr(slave, &after_run) == 0) {
        result.canonical_after = (after_run.c_lflag & ICANON) != 0;
        result.unchanged = after_run.c_lflag == before.c_lflag && after_run.c_iflag == before.c_iflag &&
                           std::memcmp(after_run.c_cc, before.c_cc, sizeof before.c_cc) == 0;
    }
    close(master);
    close(slave);
    return result;
}

// --- the captured music ---------------------------------------------------

// Seconds from the start of a capture of SDL's disk driver (44100 Hz, 16-bit
// stereo) to its first sample that is not silence; -1 when all is silence.
double first_sound(const std::string& path) {
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] || bytes[i + 1]) return static_cast<double>(i / 4) / 44100.0;
    return -1.0;
}

}  // namespace

TEST(RpiGlesProgram, NormalRunLog) {
    std::string dir = demo_folder(150);
    VtRun run = vt_test_run({program()}, dir, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(run.status, 0) << describe(run);
    // The description names no music: it cannot be opened, silently.
    expect_log(run, "demo.dpk");
}

// No package: the message, status 0, and the terminal as it was, whichever
// input the run took.
TEST(RpiGlesProgram, NoPackageLeavesTheTerminalAsItWas) {
    const std::vector<std::vector<std::string>> inputs = {{}, {"SDL_VIDEODRIVER=nosuchdriver"}};
    for (const auto& env : inputs) {
        std::string dir = vt_test_tmpdir();
        PtyRun r = run_on_pty(dir, env, "", 0, 30000);
        ASSERT_EQ(r.run.status, 0) << describe(r.run);
        EXPECT_EQ(player_lines(r.run.out),
                  (std::vector<std::string>{"Vantric Engine v1.6", "Starting demo!", "Sux... no dpk file."}));
        EXPECT_TRUE(r.canonical_after);
        EXPECT_TRUE(r.unchanged);
    }
}

// With SDL video unavailable, Escape typed on the console ends a long demo
// at its next frame, and the terminal is canonical again afterwards.
TEST(RpiGlesProgram, EscapeOnTheConsole) {
    std::string dir = demo_folder(60000);
    auto start = std::chrono::steady_clock::now();
    PtyRun r = run_on_pty(dir, {"SDL_VIDEODRIVER=nosuchdriver"}, "q\x1b", 1500, 60000);
    ASSERT_EQ(r.run.status, 0) << describe(r.run);
    EXPECT_LT(seconds_since(start), vt_test_guard_ms(30000) / 1000.0);  // the demo lasts 600 s
    expect_log(r.run, "demo.dpk");
    EXPECT_TRUE(r.canonical_after);
    EXPECT_TRUE(r.unchanged);
}

// A signal that ends the program on the console keyboard gives the terminal
// back as it was, then ends it as the signal would.
TEST(RpiGlesProgram, EndingSignalsGiveTheTerminalBack) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        std::string dir = demo_folder(60000);
        PtyRun r = run_on_pty(dir, {"SDL_VIDEODRIVER=nosuchdriver"}, "", 0, 60000, signal_number);
        EXPECT_FALSE(r.run.timed_out) << describe(r.run);
        EXPECT_EQ(r.run.status, 128 + signal_number) << describe(r.run);
        EXPECT_TRUE(r.canonical_after);
        EXPECT_TRUE(r.unchanged);
    }
}

// The end of standard input does not quit: the demo plays to its end.
TEST(RpiGlesProgram, EndOfInputDoesNotQuit) {
    std::string dir = demo_folder(300);
    auto start = std::chrono::steady_clock::now();
    VtRun run = vt_test_run({program()}, dir, {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=nosuchdriver"});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_GE(seconds_since(start), 3.0);
    expect_log(run, "demo.dpk");
    EXPECT_NE(player_lines(run.out).back(), "Average frame rate was 0.00 fps.");
}

// Escape held in SDL's small input window, and a close of that window, end
// a long demo.
TEST(RpiGlesProgram, EscapeOrCloseThroughSdl) {
    for (bool close_window : {false, true}) {
        std::string dir = demo_folder(60000);
        PlayerSession session = {vt_test_spawn({program()}, dir, {"SDL_AUDIODRIVER=dummy"}), ""};
        ASSERT_NE(session.process, nullptr);
        VtRun found = vt_test_xdotool({"search", "--sync", "--name", "^Vantric Engine$"}, 30000);
        std::vector<std::string> ids = player_lines(found.out);
        ASSERT_FALSE(ids.empty()) << describe(vt_test_wait(session.process, 1000));
        session.window = ids[0];
        auto start = std::chrono::steady_clock::now();
        // Input is read only once the frame loop runs: held until the end.
        EXPECT_TRUE(player_until_gone(
            &session,
            [&session, close_window] {
                return close_window ? player_close_window(&session) : player_key(&session, "Escape", 300);
            },
            40000));
        VtRun run = vt_test_wait(session.process, 20000);
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_LT(seconds_since(start), vt_test_guard_ms(40000) / 1000.0);  // the demo lasts 600 s
        expect_log(run, "demo.dpk");
    }
}

// The music starts at 575 ms whatever the description says; a music file
// that cannot be opened runs the demo silent. The demo that names 9000 ends
// at 8 s of its own clock: music at the description's time would never
// sound there, whatever the machine's speed.
TEST(RpiGlesProgram, MusicStartsAt575) {
    struct Case {
        int length;
        const char* music;
        bool present;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {400, "  <Music file=\"t.ogg\" offset=\"0\"/>\n", true, {}},
        {800, "  <Music file=\"t.ogg\" offset=\"9000\"/>\n", true, {}},
        {400, "  <Music file=\"t.ogg\" offset=\"3000\"/>\n", false, {"Error: cannot open t.ogg!"}},
    };
    std::vector<uint8_t> ogg = vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"));
    ASSERT_FALSE(ogg.empty());
    // Where the sound starts in the file itself.
    int channels = 0, rate = 0;
    short* decoded = nullptr;
    int frames = stb_vorbis_decode_memory(ogg.data(), static_cast<int>(ogg.size()), &channels, &rate, &decoded);
    ASSERT_GT(frames, 0);
    ASSERT_EQ(rate, 44100);
    int lead = 0;
    while (lead < frames * channels && decoded[lead] == 0) ++lead;
    std::free(decoded);
    const double file_lead = static_cast<double>(lead / channels) / rate;

    for (const Case& c : cases) {
        std::string dir = demo_folder(c.length, c.music);
        if (c.present) {
            ASSERT_TRUE(vt_test_write_file(dir + "/t.ogg", ogg));
        }
        std::string capture = dir + "/out.raw";
        VtRun run = vt_test_run({program()}, dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
        ASSERT_EQ(run.status, 0) << c.music << describe(run);
        expect_log(run, "demo.dpk", c.lines);
        double sound = first_sound(capture);
        if (!c.present) {
            EXPECT_LT(sound, 0.0) << "no music device, no sound";
            continue;
        }
        // Unpaused at the first frame past 575 ms, after the ring's lead of
        // silence (8192 bytes) and whatever the device holds; how late that
        // frame comes depends on the machine, so only its lower bound is a
        // measure.
        ASSERT_GE(sound, 0.0) << c.music << "no sound";
        EXPECT_GT(sound - file_lead, 0.575) << c.music;
    }
}

// A start that cannot make its display stops with the check's report and
// the abort status, without hanging; the terminal is given back. With no
// display at all (no DISPLAY, no video driver named) that is the first EGL
// step that needs one.
TEST(RpiGlesProgram, FailedStartStopsWithTheReport) {
    struct Case {
        std::vector<std::string> env;
        const char* file;  // under src/: the shared EGL steps or the Pi's own
        const char* expression;
    };
    const char* egl_steps = "/src/runtime/video/video_egl/vtvideo_egl_common.cpp:";
    const char* pi_steps = "/src/platform/rpi_gles/vtvideo_egl.cpp:";
    const Case cases[] = {
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, egl_steps, "EGL_FALSE != result"},
        {{"DISPLAY=:4999", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},
         egl_steps,
         "EGL_FALSE != result"},  // a session that is gone
        {{"VT_HOST_FAIL=vc_dispmanx_element_add"}, egl_steps, "state.surface != EGL_NO_SURFACE"},
        {{"VT_HOST_FAIL=graphics_get_display_size", "SDL_VIDEODRIVER=nosuchdriver"}, pi_steps, "success >= 0"},
    };
    for (const Case& c : cases) {
        std::string dir = demo_folder(100);
        auto start = std::chrono::steady_clock::now();
        PtyRun r = run_on_pty(dir, c.env, "", 0, 30000);
        EXPECT_FALSE(r.run.timed_out);
        EXPECT_LT(seconds_since(start), vt_test_guard_ms(20000) / 1000.0);
        EXPECT_EQ(r.run.status, 128 + SIGABRT) << describe(r.run);
        EXPECT_EQ(player_lines(r.run.out), (std::vector<std::string>{"Vantric Engine v1.6", "Starting demo!"}));
        // The file as the compiler was given it: absolute, or relative to
        // the build folder (a compiler cache with a base folder gives that).
        size_t at = r.run.err.find("vtdemo_rpi_gles: ");
        ASSERT_NE(at, std::string::npos) << r.run.err;
        std::string report = r.run.err.substr(at, r.run.err.find('\n', at) - at);
        EXPECT_NE(report.find(c.file), std::string::npos) << r.run.err;
        std::string tail = std::string(": vtvideo_create_opengl_context: Assertion `") + c.expression + "' failed.";
        EXPECT_NE(r.run.err.find(tail), std::string::npos) << r.run.err;
        EXPECT_TRUE(r.canonical_after);
        EXPECT_TRUE(r.unchanged);
    }
}

// The sample demo from start to end with its music: the log in order and
// the captured music equal to the file decoded, sample for sample.
TEST(RpiGlesProgram, PlaysTheSampleWithItsMusic) {
    std::string dir = vt_test_tmpdir();
    for (const char* name : {"sample.dpk", "sample.ogg"}) {
        std::vector<uint8_t> bytes = vt_test_read_file(std::string(VT_BINARY_DIR) + "/sample-play/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        ASSERT_TRUE(vt_test_write_file(dir + "/" + name, bytes));
    }
    std::string capture = dir + "/out.raw";
    VtRun run = vt_test_run({program()}, dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture}, 240000);
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_log(run, "sample.dpk");
    EXPECT_NE(player_lines(run.out).back(), "Average frame rate was 0.00 fps.");

    EXPECT_TRUE(vt_test_music_matches(capture, dir + "/sample.ogg", 5));
}
