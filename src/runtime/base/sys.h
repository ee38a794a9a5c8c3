// What the operating system does differently: opening a regular file for
// reading, creating a file, the environment, the working folder's names,
// numbers in the C locale, freed memory handed back; and the one
// rule for a file name below the demo's folder, the same everywhere
// (sys_names.cpp).
#pragma once
#include <cstdio>

// The file at path opened for binary reading, not inherited by programs
// started later, or null. Links are followed; only a regular file is taken
// (no FIFO, device or folder), and the open never waits on one.
FILE* sys_open_regular(const char* path);

// The file at path created or emptied with owner read and write only, open
// for binary writing, not inherited; never through a link on POSIX (one
// open, no window between creating and writing). Null on failure.
FILE* sys_create_file(const char* path);

// Sets the environment variable name to value for this process and the
// libraries it calls; 0 ok, nonzero on failure.
int sys_set_env(const char* name, const char* value);

// A relative name of a file in the working folder or below it: not empty,
// not ".", no control bytes, not absolute (no leading '/' or '\\'), no drive
// letter ("c:"), and no ".." component. Both '/' and '\\' separate folders
// (a name that begins with a dot is a file name too).
bool sys_is_name_below(const char* name);

// The first name in the working folder, in listing order, that accept takes;
// a copy to free with std::free, or null when none does or the folder cannot
// be read. Names and paths are UTF-8 on every program.
char* sys_first_name(bool (*accept)(const char* name));

// Whether name ends in suffix as the system's names compare: byte for byte
// on POSIX, ASCII letters in either case on Windows.
bool sys_name_ends_with(const char* name, const char* suffix);

// Numbers formatted as in the C locale ("%f" with a point) on this thread
// from begin to end, whatever the process locale is (Windows' run-time has
// no per-thread locale: there the process's numeric locale is C meanwhile).
struct SysCNumbers {
    void* locale;
    void* previous;
};
SysCNumbers sys_c_numbers_begin();
void sys_c_numbers_end(SysCNumbers numbers);

// Hands the allocator's free pages back to the system, those between blocks
// still in use too: blocks freed among others (a demo's generated images
// once its textures are made) otherwise stay resident, and later blocks of
// other sizes cannot reuse them.
void sys_return_free_memory();
