// The system calls of the Windows program: the run-time's wide-character
// calls (_wopen in binary mode, _wfopen, _wfindfirst listing, _putenv) with UTF-8 names on the
// program's side, and the C locale's numbers.
#include "runtime/base/sys.h"

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <locale.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/windows/sys_windows.h"

wchar_t* sys_windows_wide(const char* utf8) {
    if (!utf8) return nullptr;
    // Bytes that are no UTF-8 name no file: refused, not guessed at.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(n)));
    if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, n) != n) {
        std::free(wide);
        return nullptr;
    }
    return wide;
}

char* sys_windows_utf8(const wchar_t* wide) {
    if (!wide) return nullptr;
    // A lone surrogate has no UTF-8 form that would name the file again.
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    char* utf8 = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    if (utf8 && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8, n, nullptr, nullptr) != n) {
        std::free(utf8);
        return nullptr;
    }
    return utf8;
}

FILE* sys_open_regular(const char* path) {
    wchar_t* wide = sys_windows_wide(path);
    if (!wide) return nullptr;
    // A device or pipe name is refused before it is opened, so the open
    // cannot wait on it; the open descriptor is checked again.
    struct _stat64 st;
    int fd = -1;
    if (_wstat64(wide, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)
        // Binary: text mode would turn CR LF into LF and stop at a 0x1A byte.
        fd = _wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    std::free(wide);
    if (fd < 0) return nullptr;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
}

// The run-time has no mode for a file created with its permissions and
// opened as a stream in one call: created or emptied with owner read and
// write, closed, then opened for binary writing.
FILE* sys_create_file(const char* path) {
    wchar_t* wide = sys_windows_wide(path);
    if (!wide) return nullptr;
    FILE* f = nullptr;
    // Write access with the truncation: a read-only open cannot empty it.
    int fd = _wopen(wide, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
        _close(fd);
        f = _wfopen(wide, L"wb");
    }
    std::free(wide);
    return f;
}

int sys_set_env(const char* name, const char* value) {
    // _putenv takes "NAME=value" and keeps its own copy.
    size_t n = std::strlen(name), v = std::strlen(value);
    char* entry = static_cast<char*>(std::malloc(n + v + 2));
    if (!entry) return 1;
    std::memcpy(entry, name, n);
    entry[n] = '=';
    std::memcpy(entry + n + 1, value, v + 1);
    int result = _putenv(entry);
    std::free(entry);
    return result;
}

char* sys_first_name(bool (*accept)(const char* name)) {
    struct _wfinddata64_t entry;
    intptr_t find = _wfindfirst64(L"*", &entry);
    if (find == -1) return nullptr;
    char* found = nullptr;
    do {
        char* name = sys_windows_utf8(entry.name);
        if (name && accept(name)) {
            found = name;
            break;
        }
        std::free(name);
    } while (_wfindnext64(find, &entry) == 0);
    _findclose(find);
    return found;
}

bool sys_name_ends_with(const char* name, const char* suffix) {
    size_t n = std::strlen(name), k = std::strlen(suffix);
    if (n < k) return false;
    const char* tail = name + n - k;
    for (size_t i = 0; i < k; ++i) {
        unsigned char a = static_cast<unsigned char>(tail[i]), b = static_cast<unsigned char>(suffix[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// msvcrt has no per-thread locale (its _configthreadlocale refuses), so the
// numeric category of the process is the C locale's from begin to end; the
// process's own is put back after. Only the main thread formats numbers.
SysCNumbers sys_c_numbers_begin() {
    SysCNumbers n = {nullptr, nullptr};
    const char* current = setlocale(LC_NUMERIC, nullptr);
    if (!current || std::strcmp(current, "C") == 0) return n;
    char* saved = static_cast<char*>(std::malloc(std::strlen(current) + 1));
    if (!saved) return n;
    std::strcpy(saved, current);
    if (!setlocale(LC_NUMERIC, "C")) {
        std::free(saved);
        return n;
    }
    n.locale = saved;
    return n;
}

void sys_c_numbers_end(SysCNumbers numbers) {
    char* saved = static_cast<char*>(numbers.locale);
    if (!saved) return;
    setlocale(LC_NUMERIC, saved);
    std::free(saved);
}

void sys_return_free_memory() { _heapmin(); }
