// Creating a package file with the Windows run-time: created or emptied
// with owner read and write, closed, then opened for binary writing.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "database/dpk.h"

FILE* dpk_create_file(const char* path) {
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    _close(fd);
    return std::fopen(path, "wb");
}
