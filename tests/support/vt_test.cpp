/*
 * Runs the programs under test as children on an X display of the tests' own and collects what
 * they print, alongside small file, folder and GL helpers. start_xvfb launches Xvfb and learns its
 * display number through a pipe; vt_test_display does this once and vt_test_spawn puts that
 * display in each child's environment. vt_test_spawn forks with stdout and stderr piped to two
 * reader threads, and vt_test_wait reaps the child, marks it ended so the readers can stop, joins
 * them and frees the VtProcess, the only place one is freed. Displays and scratch folders go into
 * process-wide lists cleared by handlers registered with atexit.
 */
#include "vt_test.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/glew.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// Whatever the tester's environment: Mesa's cache of compiled shaders is the
// build tree's own (Mesa would otherwise use the account's ~/.cache, HOME or
// not), for this process and every child it starts.
__attribute__((constructor)) void own_driver_cache() {
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    unsetenv("MESA_GLSL_CACHE_DISABLE");
    unsetenv("MESA_GLSL_CACHE_DIR");
    setenv("MESA_SHADER_CACHE_DIR", VT_BINARY_DIR "/mesa-cache", 1);
}

// Xvfb servers this process started, stopped together by stop_displays at exit; a function-local
// static, so it exists whenever start_xvfb first runs.
std::vector<pid_t>& xvfb_pids() {
    static std::vector<pid_t> pids;
    return pids;
}

// Each server gets SIGTERM and is then reaped, so no zombie or stray server outlives the test
// program.
void stop_displays() {
    for (pid_t pid : xvfb_pids()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    xvfb_pids().clear();
}

// Returns ":N" for a new Xvfb, or an empty string when the pipe, the fork or the server fails or
// no number arrives within the guard time.
std::string start_xvfb(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Xvfb ends with this process; the getppid check catches a parent that died before prctl
        // took effect, which the signal alone would miss.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        char fd_text[16];
        std::snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
        char screen[32];
        std::snprintf(screen, sizeof screen, "%dx%dx24", width, height);
        // With -displayfd Xvfb picks a free display itself and writes its number, ended by a
        // newline, to the inherited pipe end; -noreset keeps it from resetting when its last
        // client leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
               "+extension", "GLX", (char*)nullptr);
        // 127, as a shell reports it, when Xvfb cannot be run.
        _exit(127);
    }
    // The parent drops its write end, so the read below sees end of file if Xvfb exits without
    // writing.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "";
    }
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    // Digits are read one byte at a time until the newline; for 20000 ms a native build waits up
    // to 60 s, polling in 200 ms slices so the deadline is checked regularly.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(20000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // Nothing read: the server is killed and reaped, since it may still be starting.
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return "";
    }
    // The exit handler is registered only with the first server, so it runs once however many are
    // started.
    if (xvfb_pids().empty()) std::atexit(stop_displays);
    xvfb_pids().push_back(pid);
    return ":" + number;
}

// A child's output, until the pipe ends or, once the child has been reaped
// (ended), until it has been quiet for a second: a daemon the child left
// behind (Wine's server, its debugger) can hold the pipe open for good.
void read_all(int fd, std::string* sink, const std::atomic<bool>* ended) {
    char buffer[4096];
    int quiet_ms = 0;
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        // A read or poll interrupted by a signal is retried rather than taken for an error.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        // Each empty 100 ms poll adds to quiet_ms only once the child was reaped, so ten in a row
        // (one second) end the loop and any data resets the count; before the child ends, silence
        // never stops reading.
        if (ready == 0) {
            if (ended->load() && (quiet_ms += 100) >= 1000) break;
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sink->append(buffer, static_cast<size_t>(n));
        quiet_ms = 0;
    }
    // The reader closes the read end itself; vt_test_spawn keeps no copy of it.
    close(fd);
}

}  // namespace

const char* vt_test_display() {
    static std::string display;
    // Cached after the first call; a VT_TEST_DISPLAY set by a parent test program is reused, so a
    // test program started by another shares its server instead of starting one.
    if (!display.empty()) return display.c_str();
    const char* inherited = std::getenv("VT_TEST_DISPLAY");
    if (inherited && *inherited) {
        display = inherited;
    } else {
        display = start_xvfb(1280, 720);
        if (display.empty()) {
            std::fprintf(stderr, "vt_test: could not start Xvfb\n");
            // Without a display no GL test can run, so the program stops here.
            std::abort();
        }
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VT_TEST_DISPLAY", display.c_str(), 1);
    // Mesa unloads its driver with the last GL context; keeping it loaded lets
    // the leak checker name the driver's own leaks, which the suppressions match.
    static void* driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL);
    (void)driver;
    return display.c_str();
}

std::string vt_test_start_display(int width, int height) { return start_xvfb(width, height); }

std::vector<uint8_t> vt_test_read_rgb(int x, int y, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    // Packing alignment 1 keeps rows unpadded: with width 5 a row is 15 bytes, which the default
    // alignment of 4 would pad to 16 and overrun a vector sized width*height*3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // Restored to GL's default for code that reads pixels afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

GlCaps vt_test_full_caps() {
    GlCaps caps = {};
    caps.vbo = 1;
    caps.pbo = 1;
    caps.npot = 1;
    caps.texture_units = 4;
    caps.nv_combine4 = 1;
    caps.ati_combine3 = 0;
    caps.fbo = 1;
    return caps;
}

std::vector<std::string> vt_test_command(const std::vector<std::string>& argv) {
    const std::string emulator = VT_TEST_EMULATOR;
    const std::string ours = std::string(VT_BINARY_DIR) + "/";
    // Only a path under VT_BINARY_DIR gets the emulator in front, so system tools such as
    // /usr/bin/xdotool run as they are; with no emulator argv comes back unchanged. Example:
    // {"<bin>/tools/x", "-a"} becomes {emulator, "<bin>/tools/x", "-a"}.
    if (emulator.empty() || argv.empty() || argv[0].compare(0, ours.size(), ours) != 0) return argv;
    std::vector<std::string> out = {emulator};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

namespace {

// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH are numbered below 32, so both live in the first of the
// two capability words.
const uint32_t kOverrideCaps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 of the capability interface takes two data words (capabilities 0 to 31 and 32 to 63);
// pid 0 in the header means the calling thread.
bool caps_io(bool set, __user_cap_data_struct* data) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

VtPermissionsHold::VtPermissionsHold() : saved{0, 0}, dropped(false) {
    __user_cap_data_struct data[2] = {};
    // Nothing is dropped unless capget works and at least one of the two capabilities is
    // effective; dropped then tells the destructor whether there is anything to restore.
    if (!caps_io(false, data) || !(data[0].effective & kOverrideCaps)) return;
    saved[0] = data[0].effective;
    saved[1] = data[1].effective;
    // Only the effective set changes; the permitted set keeps both capabilities, which is what
    // lets the destructor raise them again.
    data[0].effective &= ~kOverrideCaps;
    dropped = caps_io(true, data);
}

VtPermissionsHold::~VtPermissionsHold() {
    if (!dropped) return;
    __user_cap_data_struct data[2] = {};
    if (!caps_io(false, data)) return;
    // Both effective words return to the saved values, replacing whatever was just read.
    data[0].effective = saved[0];
    data[1].effective = saved[1];
    caps_io(true, data);
}

std::vector<std::string> vt_test_permissions_hold_prefix() {
    // setpriv removes the two capabilities from the bounding set of the command it runs; a user
    // other than root has nothing to remove.
    if (geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
}

// out and err are filled by the two reader threads until vt_test_wait joins them; ended tells
// those threads the child has been reaped.
struct VtProcess {
    pid_t pid;
    std::string out, err;
    std::atomic<bool> ended{false};
    std::thread out_thread, err_thread;
};

VtProcess* vt_test_spawn(const std::vector<std::string>& program_argv, const std::string& cwd,
                         const std::vector<std::string>& env) {
    const std::vector<std::string> argv = vt_test_command(program_argv);
    const char* display = vt_test_display();
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return nullptr;
    std::vector<std::string> environment;
    // The child's environment starts as a copy of this process's and is edited as strings for
    // execve, so this process's own environment is left untouched.
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    // Removes every entry of the same name, then adds the entry only when it has a value:
    // "GTEST_FILTER=" just deletes, "A=1" replaces. Matching on "NAME=" keeps "DISPLAY" from
    // removing "DISPLAY2".
    auto set_env = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('='));
        for (auto it = environment.begin(); it != environment.end();) {
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                it = environment.erase(it);
            else
                ++it;
        }
        if (entry.size() > name.size() + 1) environment.push_back(entry);
    };
    set_env(std::string("DISPLAY=") + display);
    // A test program run in parts: its children run the tests they name.
    for (const char* gtest : {"GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=", "GTEST_FILTER="}) set_env(gtest);
    // Swaps paced as a display paces them (swap_pacing.c), in what runs
    // natively; a test's own "LD_PRELOAD=" turns it off.
    if (VT_SWAP_PACING[0] && !VT_TEST_EMULATOR[0]) {
        // The pacing library goes first in LD_PRELOAD, ahead of any preload this process already
        // has, joined with ':'.
        const char* preload = std::getenv("LD_PRELOAD");
        set_env(std::string("LD_PRELOAD=") + VT_SWAP_PACING + (preload && *preload ? std::string(":") + preload : ""));
    }
    // The test's entries come last, so they override DISPLAY and the preload set above.
    for (const std::string& e : env) set_env(e);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // After dup2 the child closes all four pipe ends; a write end left open would keep the
        // reader threads from ever seeing end of file.
        close(out_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[0]);
        close(err_pipe[1]);
        // Standard input reads /dev/null, so a child that reads input gets end of file instead of
        // waiting.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // 126 for a folder that cannot be entered and 127 for a program that cannot be run, as
        // shells use them; execve does not search PATH, so argv[0] needs a path.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& e : environment) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // With the parent's write ends closed, end of file arrives once the child and everything it
    // started have closed theirs.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return nullptr;
    }
    VtProcess* process = new VtProcess;
    process->pid = pid;
    // Both pipes are drained at once from their own threads; reading one after the other could
    // leave the child blocked on a full pipe.
    process->out_thread = std::thread(read_all, out_pipe[0], &process->out, &process->ended);
    process->err_thread = std::thread(read_all, err_pipe[0], &process->err, &process->ended);
    return process;
}

int vt_test_pid(const VtProcess* process) { return process ? process->pid : -1; }

int vt_test_guard_ms(int ms) {
#ifdef VT_ASAN
    const int sanitized = 1;
#else
    const int sanitized = 0;
#endif
    // An emulator multiplies the guard by 10, a sanitized build by 4 and any other by 3: 60000 ms
    // becomes 600000, 240000 or 180000. The product is taken in 64 bits and capped at INT_MAX, so
    // a huge ms cannot wrap negative.
    const int scale = VT_TEST_EMULATOR[0] ? 10 : sanitized ? 4 : 3;
    const long long scaled = static_cast<long long>(ms) * scale;
    return scaled > INT_MAX ? INT_MAX : static_cast<int>(scaled);
}

VtRun vt_test_wait(VtProcess* process, int timeout_ms) {
    // status stays -1 for a null process and for a status that is neither an exit nor a signal.
    VtRun run = {-1, false, "", "", 0};
    if (!process) return run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(timeout_ms));
    int status = 0;
    struct rusage usage = {};
    for (;;) {
        // Polled every 5 ms without blocking so the deadline can be checked; wait4 also fills the
        // usage that becomes peak_bytes.
        pid_t r = wait4(process->pid, &status, WNOHANG, &usage);
        if (r == process->pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // Past the guard the child is killed and reaped with a blocking wait, so the status
            // reports SIGKILL: 128 + 9 = 137.
            kill(process->pid, SIGKILL);
            wait4(process->pid, &status, 0, &usage);
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ended is set only after the reap, so the readers stop after a second of quiet even if a
    // process the child left holds the pipes; the joins come before out and err are copied, so
    // nothing is still appending.
    process->ended = true;
    process->out_thread.join();
    process->err_thread.join();
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.status = 128 + WTERMSIG(status);
    run.out = process->out;
    run.err = process->err;
    // ru_maxrss counts kilobytes on Linux, hence the factor of 1024.
    run.peak_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    // The process is freed here; the pointer from vt_test_spawn must not be used again.
    delete process;
    return run;
}

VtRun vt_test_run(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env,
                  int timeout_ms) {
    VtProcess* process = vt_test_spawn(argv, cwd, env);
    // A spawn failure shows as status -1 with "spawn failed" in err, so it appears in the test's
    // output.
    if (!process) return VtRun{-1, false, "", "spawn failed", 0};
    return vt_test_wait(process, timeout_ms);
}

int vt_test_rerun_self(const std::string& gtest_filter, const std::vector<std::string>& env, std::string* output) {
    char self[4096];
    // /proc/self/exe names the running test binary; readlink does not terminate its result, hence
    // the byte kept for the 0 written after it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    // The filter names a DISABLED_ test, which runs only with --gtest_also_run_disabled_tests; the
    // guard is 240 s before scaling.
    VtRun run =
        vt_test_run({self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + gtest_filter}, "", env, 240000);
    if (output) *output = run.out + run.err;
    // A zero status without gtest's line for one passed test, as when the filter matched no test,
    // is returned as 1 so it counts as a failure.
    if (run.out.find("[  PASSED  ] 1 test") == std::string::npos && run.status == 0) return 1;
    return run.status;
}

VtRun vt_test_xdotool(const std::vector<std::string>& args, int timeout_ms) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt_test_run(argv, "", {}, timeout_ms);
}

namespace {

// Folders made by vt_test_tmpdir and the pid that made them; lock guards both when tests make
// folders from several threads.
struct Tmpdirs {
    std::mutex lock;
    std::vector<std::string> made;
    pid_t owner = 0;
};

Tmpdirs& tmpdirs() {
    static Tmpdirs t;
    return t;
}

// A test may have taken the rights to a file or folder away: given back
// before the folder is walked.
int open_up(const char* path, const struct stat*, int type, struct FTW*) {
    // FTW_DNR is a folder that could not be read; giving it 0700 lets the second walk list and
    // delete its contents.
    if (type == FTW_D || type == FTW_DNR) chmod(path, 0700);
    return 0;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// The folders this process made go with it (not with a forked child).
void remove_tmpdirs() {
    Tmpdirs& t = tmpdirs();
    std::lock_guard<std::mutex> hold(t.lock);
    // A forked child inherits the handler and the list, but its pid differs from owner, so it
    // leaves the parent's folders alone.
    if (getpid() != t.owner) return;
    for (const std::string& dir : t.made) {
        // The first walk opens folders top-down; the second, with FTW_DEPTH, removes each entry
        // before its folder, so every folder is empty when removed. FTW_PHYS keeps symbolic links
        // from leading elsewhere.
        nftw(dir.c_str(), open_up, 16, FTW_PHYS);
        nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    t.made.clear();
}

}  // namespace

std::string vt_test_tmpdir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X with random characters and creates the folder with mode 0700.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vt_test_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    // mkdtemp writes the chosen name into its argument, hence the writable copy.
    if (!mkdtemp(buffer.data())) return "";
    Tmpdirs& t = tmpdirs();
    std::lock_guard<std::mutex> hold(t.lock);
    // The first folder of a process, or of a forked child whose owner is still the parent's pid,
    // starts a fresh list; the exit handler is registered only the first time, and a child
    // inherits it.
    if (t.owner != getpid()) {
        if (t.owner == 0) std::atexit(remove_tmpdirs);
        t.owner = getpid();
        t.made.clear();
    }
    t.made.push_back(buffer.data());
    return std::string(buffer.data());
}

std::string vt_test_player() { return std::string(VT_BINARY_DIR) + "/vtdemo_linux64"; }
std::string vt_test_tool(const std::string& name) { return std::string(VT_BINARY_DIR) + "/tools/" + name; }
std::string vt_test_source(const std::string& relative) { return std::string(VT_SOURCE_DIR) + "/" + relative; }

bool vt_test_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Nothing to write counts as success; fclose is checked too, since buffered bytes reach the
    // file only when it is closed.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool vt_test_write_text(const std::string& path, const std::string& text) {
    return vt_test_write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> vt_test_read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

bool vt_test_write_package(const std::string& path, const VtEntries& entries) {
    return vt_test_write_file(path, vt_test_package(entries));
}
