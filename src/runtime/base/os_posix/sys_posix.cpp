// The system calls of the POSIX programs: open(2) without blocking or
// through links, setenv, readdir and per-thread locales.
#include "runtime/base/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

FILE* sys_open_regular(const char* path) {
    if (!path) return nullptr;
    // O_NONBLOCK lets opening a FIFO or device return at once instead of waiting for a writer;
    // O_CLOEXEC keeps the descriptor from programs started later.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // The check uses fstat on the descriptor already open, not the path, so it applies to the very
    // file that will be read; anything but a regular file is closed and refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    // Reads through stdio block again; if F_GETFL fails, the flag is left as it was.
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    // If fdopen fails, the descriptor is closed here; if it succeeds, the FILE owns it and fclose
    // closes both.
    if (!f) close(fd);
    return f;
}

FILE* sys_create_file(const char* path) {
    if (!path) return nullptr;
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; the 0600
    // mode applies only when the file is newly created.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // Also sets owner-only access on an existing file that is being emptied, where open ignores
    // the mode argument.
    fchmod(fd, 0600);
    FILE* out = fdopen(fd, "wb");
    if (!out) close(fd);
    return out;
}

int sys_set_env(const char* name, const char* value) { return setenv(name, value, 1); }

char* sys_first_name(bool (*accept)(const char* name)) {
    DIR* dir = opendir(".");
    if (!dir) return nullptr;
    char* found = nullptr;
    for (struct dirent* e = readdir(dir); e; e = readdir(dir)) {
        // The first entry accepted ends the loop; "." and ".." are offered to accept as well. A
        // failed allocation returns null, the same as finding nothing.
        if (!accept(e->d_name)) continue;
        size_t n = std::strlen(e->d_name);
        found = static_cast<char*>(std::malloc(n + 1));
        if (found) std::memcpy(found, e->d_name, n + 1);
        break;
    }
    closedir(dir);
    return found;
}

bool sys_name_ends_with(const char* name, const char* suffix) {
    size_t n = std::strlen(name), k = std::strlen(suffix);
    // The n >= k test guards the subtraction; an empty suffix matches every name.
    return n >= k && std::memcmp(name + n - k, suffix, k) == 0;
}

SysCNumbers sys_c_numbers_begin() {
    SysCNumbers n = {nullptr, nullptr};
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // On failure both fields stay null, and sys_c_numbers_end then does nothing.
    if (!c) return n;
    n.locale = c;
    // uselocale changes only the calling thread, so sys_c_numbers_end must run on the same thread.
    n.previous = uselocale(c);
    return n;
}

void sys_c_numbers_end(SysCNumbers numbers) {
    if (!numbers.locale) return;
    // The previous locale is put back before freeing, because a locale must not be freed while it
    // is still in use.
    uselocale(static_cast<locale_t>(numbers.previous));
    freelocale(static_cast<locale_t>(numbers.locale));
}

void sys_return_free_memory() {
#if defined(__GLIBC__)
    // The padding argument 0 keeps no spare memory at the top of the heap; builds without glibc do
    // nothing here.
    malloc_trim(0);
#endif
}
