// Log lines on standard output: the message, then one newline, no flush.
#include "runtime/base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/base/log_internal.h"

namespace {

void log_write_stdout(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

}  // namespace

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vwrite(format, args, log_write_stdout);
    va_end(args);
}

// The text is written as it stands: it is never read as a format.
void log_error(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}
