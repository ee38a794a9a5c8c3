// The system calls of the Windows program: the run-time's _open in binary
// mode, _findfirst listing and a per-thread C locale.
#include "runtime/sys.h"

#include <fcntl.h>
#include <io.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

FILE* sys_open_regular(const char* path) {
    if (!path) return nullptr;
    // A device or pipe name is refused before it is opened, so the open
    // cannot wait on it; the open descriptor is checked again.
    struct _stat64 st;
    if (_stat64(path, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return nullptr;
    // Binary: text mode would turn CR LF into LF and stop at a 0x1A byte.
    int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return nullptr;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
}

char* sys_first_name(bool (*accept)(const char* name)) {
    struct __finddata64_t entry;
    intptr_t find = _findfirst64("*", &entry);
    if (find == -1) return nullptr;
    char* found = nullptr;
    do {
        if (!accept(entry.name)) continue;
        size_t n = std::strlen(entry.name);
        found = static_cast<char*>(std::malloc(n + 1));
        if (found) std::memcpy(found, entry.name, n + 1);
        break;
    } while (_findnext64(find, &entry) == 0);
    _findclose(find);
    return found;
}

SysCNumbers sys_c_numbers_begin() {
    SysCNumbers n = {nullptr, nullptr};
    int mode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (mode == -1) return n;
    const char* current = setlocale(LC_NUMERIC, nullptr);
    char* saved = current ? static_cast<char*>(std::malloc(std::strlen(current) + 1)) : nullptr;
    if (saved) std::strcpy(saved, current);
    setlocale(LC_NUMERIC, "C");
    n.locale = saved;
    n.previous = reinterpret_cast<void*>(static_cast<intptr_t>(mode));
    return n;
}

void sys_c_numbers_end(SysCNumbers numbers) {
    if (!numbers.previous) return;
    char* saved = static_cast<char*>(numbers.locale);
    if (saved) setlocale(LC_NUMERIC, saved);
    std::free(saved);
    _configthreadlocale(static_cast<int>(reinterpret_cast<intptr_t>(numbers.previous)));
}
