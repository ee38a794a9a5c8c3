// Log lines on standard output: the message, then one newline, no flush.
#include "runtime/log.h"

#include <cstdarg>
#include <cstdio>

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
}

// The text is written as it stands: it is never read as a format.
void log_error(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}
