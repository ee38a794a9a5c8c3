// The Windows program's log: "demo.log" in the working folder, emptied at
// the first line of a run (through the wide-character calls, as every file
// of the program), lines ending in "\r\n" and flushed; fatal texts in a
// message box.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/log.h"
#include "runtime/log_internal.h"

namespace {

FILE* g_log = nullptr;

FILE* log_stream() {
    if (g_log) return g_log;
    // Write access with the truncation: a read-only open cannot empty it.
    int fd = _wopen(L"demo.log", _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    _close(fd);
    g_log = _wfopen(L"demo.log", L"wb");
    return g_log;
}

}  // namespace

void log_printf(const char* format, ...) {
    FILE* out = log_stream();
    if (!out) return;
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
        std::fputs(text, out);
        std::fputs("\r\n", out);
        std::fflush(out);
    }
    if (text != small) std::free(text);
}

void log_error(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }
