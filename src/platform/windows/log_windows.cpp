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

void log_write_file(const char* text) {
    FILE* out = log_stream();
    if (!out) return;
    std::fputs(text, out);
    std::fputs("\r\n", out);
    std::fflush(out);
}

}  // namespace

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vwrite(format, args, log_write_file);
    va_end(args);
}

void log_error(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }
