// The parts of the Windows API and C run-time that the Windows program
// calls. On Windows they are the system's own; elsewhere (to build and run
// the program here) a small stand-in over POSIX supplies them.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>
#else
enum {
    _O_WRONLY = 0x0001,
    _O_CREAT = 0x0100,
    _O_TRUNC = 0x0200,
    _O_BINARY = 0x8000,
};
enum { _S_IREAD = 0x0100, _S_IWRITE = 0x0080 };
enum { MB_OK = 0x0, IDOK = 1 };
typedef void* HWND;

int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type);
int _putenv(const char* assignment);
int _open(const char* path, int flags, int mode);
int _close(int fd);
#endif
