// A fuzzer process's own folder under $TMPDIR, "NAME.PID": made at the
// first input and removed with all it holds when the process exits. A
// crash, a time-out or a signal ends a fuzzer without its exit handlers, so
// each start first removes the folders of its NAME whose process is gone.
// Mesa's cache of compiled shaders goes in the folder too, unless
// MESA_SHADER_CACHE_DIR names one (scripts/run-fuzzers.sh names one per run).
#pragma once
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

inline int fuzz_folder_remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

inline void fuzz_folder_remove(const std::string& path) {
    nftw(path.c_str(), fuzz_folder_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The folder ("" when it cannot be made); call before the GL driver starts.
inline std::string fuzz_folder_make(const char* name) {
    static std::string made;
    if (!made.empty()) return made;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] ? tmp : "/tmp";
    const std::string prefix = std::string(name) + ".";
    if (DIR* d = opendir(base.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
            const char* digits = e->d_name + prefix.size();
            char* end = nullptr;
            long pid = std::strtol(digits, &end, 10);
            if (!*digits || *end || pid <= 0 || pid == getpid()) continue;
            if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
            fuzz_folder_remove(base + "/" + e->d_name);
        }
        closedir(d);
    }
    const std::string path = base + "/" + prefix + std::to_string(getpid());
    fuzz_folder_remove(path);  // a process of the same id, long gone
    if (mkdir(path.c_str(), 0700) != 0) return "";
    made = path;
    std::atexit([] { fuzz_folder_remove(made); });
    const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
    if (!cache || !cache[0]) setenv("MESA_SHADER_CACHE_DIR", (path + "/mesa-cache").c_str(), 1);
    return made;
}
