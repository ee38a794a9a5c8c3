// The report of a failed check, worded as the C library's assertion report,
// after the cleanup the program asked for (its terminal back as it was).
#include "runtime/video/video_egl/vt_check.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>

namespace {
void (*check_cleanup)() = nullptr;
}

void vt_check_set_cleanup(void (*cleanup)()) { check_cleanup = cleanup; }

void vt_check_failed(const char* expression, const char* file, unsigned line, const char* function) {
    if (check_cleanup) {
        void (*cleanup)() = check_cleanup;
        check_cleanup = nullptr;
        cleanup();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", program_invocation_short_name, file, line, function,
                 expression);
    std::fflush(stderr);
    std::abort();
}
