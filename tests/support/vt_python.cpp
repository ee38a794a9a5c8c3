/*
 * Finds python3 by walking PATH the way a shell does, and runs the package-making script through
 * vt_test_run with that interpreter.
 */
#include "vt_python.h"

#include <unistd.h>

#include <cstdlib>

std::string vt_test_python() {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to the two usual system folders.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets an empty element after a trailing colon still be tried.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty element stands for the current directory.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/python3";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

VtRun vt_test_make_packages(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv = {vt_test_python(), vt_test_source("tests/tools/make_packages.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt_test_run(argv, cwd);
}
