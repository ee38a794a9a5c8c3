// Log lines on standard output: the message, then one newline, no flush.
#include "runtime/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/log_internal.h"

void log_printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    char* text = small;
    if (static_cast<size_t>(n) >= sizeof small) {
        text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (!text) return;
        va_start(args, format);
        std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
        va_end(args);
    }
    if (log_admit(format, text)) {
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
    }
    if (text != small) std::free(text);
}

// The text is written as it stands: it is never read as a format.
void log_error(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}
