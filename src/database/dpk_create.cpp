// Creating a package file: owner read and write only, one open that never
// follows a link, and no window between creating the file and writing it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database/dpk.h"

FILE* dpk_create_file(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    FILE* out = fdopen(fd, "wb");
    if (!out) close(fd);
    return out;
}
