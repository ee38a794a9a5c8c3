// What the operating system does differently: opening a regular file for
// reading, the working folder's names, numbers in the C locale.
#pragma once
#include <cstdio>

// The file at path opened for binary reading, not inherited by programs
// started later, or null. Links are followed; only a regular file is taken
// (no FIFO, device or folder), and the open never waits on one.
FILE* sys_open_regular(const char* path);

// The first name in the working folder, in listing order, that accept takes;
// a copy to free with std::free, or null when none does or the folder cannot
// be read.
char* sys_first_name(bool (*accept)(const char* name));

// Numbers formatted as in the C locale ("%f" with a point) on this thread
// from begin to end, whatever the process locale is.
struct SysCNumbers {
    void* locale;
    void* previous;
};
SysCNumbers sys_c_numbers_begin();
void sys_c_numbers_end(SysCNumbers numbers);
