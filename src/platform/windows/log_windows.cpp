// The Windows program's log: "demo.log" in the working folder, emptied at
// the first line of a run (through the wide-character calls, as every file
// of the program), lines ending in "\r\n" and flushed; fatal texts in a
// message box.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/base/log.h"
#include "runtime/base/log_internal.h"
#include "runtime/base/sys.h"

namespace {

FILE* g_log = nullptr;

FILE* log_stream() {
    if (g_log) return g_log;
    g_log = sys_create_file("demo.log");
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
