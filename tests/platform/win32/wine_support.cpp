#include "wine_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "player_support.h"
#include "vt_test.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Debian keeps wine64 out of PATH; the wine package's own copy is used.
std::string wine_tool(const char* name) {
    std::string own = std::string("/usr/lib/wine/") + name;
    if (exists(own)) return own;
    return name;
}

std::string prefix() { return std::string(VT_BINARY_DIR) + "/wine-prefix"; }
// Wine's home (its menus, the sound library's cookie) in the prefix, not the
// tester's.
std::string home() { return prefix() + "/home"; }

}  // namespace

std::string wine_binary() { return wine_tool("wine64"); }

std::string wine_program_x86_64() { return VT_WIN64_EXE; }
std::string wine_program_i386() { return VT_WIN32_EXE; }

std::vector<std::string> wine_env(const std::string& debug) {
    return {"WINEPREFIX=" + prefix(), "WINEDEBUG=" + debug, "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
            "HOME=" + home(), "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
            // No sound server to find: DirectSound has no device.
            "PULSE_SERVER=unix:/nonexistent/pulse", "WINEARCH=win64",
            // Wine maps file names beyond ASCII only under a UTF-8 locale;
            // C.UTF-8 is in every Debian (libc-bin), whatever the tester's.
            "LC_ALL=C.UTF-8", "LANG=C.UTF-8", "LANGUAGE="};
}

bool wine_prefix_ready(std::string* why) {
    const std::string done = prefix() + "/.made";
    if (exists(done)) return true;
    // One maker at a time; the others wait for it.
    int lock = open((prefix() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        *why = "cannot lock " + prefix() + ".lock";
        if (lock >= 0) close(lock);
        return false;
    }
    bool ok = exists(done);
    if (!ok) {
        vt_test_run({"/bin/rm", "-rf", prefix()}, "/");
        mkdir(prefix().c_str(), 0755);
        mkdir(home().c_str(), 0755);
        std::vector<std::string> env = wine_env();
        VtRun boot = vt_test_run({wine_tool("wine64"), "wineboot", "--init"}, "/", env, 240000);
        VtRun wait = vt_test_run({wine_tool("wineserver"), "-w"}, "/", env, 120000);
        ok = boot.status == 0 && !boot.timed_out && exists(prefix() + "/system.reg") &&
             vt_test_write_text(done, "made by the Windows program's tests\n");
        if (!ok) *why = "wineboot: status " + std::to_string(boot.status) + "\n" + boot.out + boot.err + wait.err;
    }
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
}

void wine_use_program(const std::string& exe) {
    // The player helpers start one program; this one starts wine64 on exe.
    std::string script = vt_test_tmpdir() + "/vtdemo_win32";
    vt_test_write_text(script, "#!/bin/sh\nexec '" + wine_tool("wine64") + "' '" + exe + "' \"$@\"\n");
    chmod(script.c_str(), 0755);
    player_use_program(script);
}

void wine_end_server() { vt_test_run({wine_tool("wineserver"), "-k"}, "/", wine_env(), 30000); }

bool wine_ended(const VtRun& run) { return run.status == 0 || (run.status == 128 + SIGKILL && !run.timed_out); }
