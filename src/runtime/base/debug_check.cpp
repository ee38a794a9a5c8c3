// The report of a failed debug check.
#include "runtime/base/debug_check.h"

#include <cstdio>
#include <cstdlib>

void vt_debug_fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: debug check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}
