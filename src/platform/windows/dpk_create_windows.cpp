// Creating a package file with the Windows run-time: created or emptied
// with owner read and write, closed, then opened for binary writing; the
// UTF-8 path through the wide-character calls.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "database/dpk.h"
#include "platform/windows/sys_windows.h"

FILE* dpk_create_file(const char* path) {
    wchar_t* wide = sys_windows_wide(path);
    if (!wide) return nullptr;
    FILE* f = nullptr;
    int fd = _wopen(wide, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
        _close(fd);
        f = _wfopen(wide, L"wb");
    }
    std::free(wide);
    return f;
}
