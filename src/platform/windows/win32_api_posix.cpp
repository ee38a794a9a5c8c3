// Stand-in for the Windows API and run-time calls of the Windows program,
// so that it builds and runs on this system. A message box is shown as a
// line on standard error ("MessageBox [caption]: text"); the rest maps onto
// POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows/win32_api.h"

int MessageBoxA(HWND, const char* text, const char* caption, unsigned) {
    std::fprintf(stderr, "MessageBox [%s]: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}

int _putenv(const char* assignment) {
    if (!assignment) return -1;
    const char* eq = std::strchr(assignment, '=');
    if (!eq) return -1;
    std::string name(assignment, static_cast<size_t>(eq - assignment));
    return setenv(name.c_str(), eq + 1, 1) == 0 ? 0 : -1;
}

int _open(const char* path, int flags, int mode) {
    int f = O_NOFOLLOW;
    if (flags & _O_WRONLY) f |= O_WRONLY;
    if (flags & _O_CREAT) f |= O_CREAT;
    if (flags & _O_TRUNC) f |= O_TRUNC;
    mode_t m = 0;
    if (mode & _S_IREAD) m |= S_IRUSR;
    if (mode & _S_IWRITE) m |= S_IWUSR;
    return open(path, f, m);
}

int _close(int fd) { return close(fd); }
