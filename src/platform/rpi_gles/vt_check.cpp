// The report of a failed check, worded as the C library's assertion report.
#include "vt_check.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>

void vt_check_failed(const char* expression, const char* file, unsigned line, const char* function) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", program_invocation_short_name, file, line,
                 function, expression);
    std::fflush(stderr);
    std::abort();
}
