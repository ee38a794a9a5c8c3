// Loaded into the real player (LD_PRELOAD) by the bench script: notes when
// things a viewer waits for happen, on the monotonic clock, and writes them
// to the file named by VT_BENCH_EVENTS when the program ends:
//   begin T     the program started (this library's constructor)
//   start T     the last mouse button release the program read (START)
//   open T      a file whose name ends in "dpk" opened (the package)
//   music T     a file whose name ends in ".ogg" opened (after loading)
//   swap T      each buffer swap (loading frames, then the demo's frames),
//               through SDL or EGL
// Times in milliseconds. With VT_BENCH_FRAMES=N the program ends after the
// N-th swap that follows the music's open.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Event {
    char kind;
    double ms;
};

Event events[1 << 16];
int event_count = 0;
int demo_frames = -1;  // swaps since the music opened; -1 before

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void note(char kind) {
    if (event_count < static_cast<int>(sizeof events / sizeof events[0])) events[event_count++] = Event{kind, now_ms()};
}

bool ends_with(const char* s, const char* end) {
    if (!s) return false;
    size_t n = std::strlen(s), m = std::strlen(end);
    return n >= m && std::strcmp(s + n - m, end) == 0;
}

void note_path(const char* path) {
    if (ends_with(path, "dpk")) note('o');
    if (ends_with(path, ".ogg") && demo_frames < 0) {
        note('m');
        demo_frames = 0;
    }
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void begin() { note('b'); }

__attribute__((destructor)) void finish() {
    const char* path = std::getenv("VT_BENCH_EVENTS");
    if (!path) return;
    static auto real_fopen = next<FILE* (*)(const char*, const char*)>("fopen");
    FILE* f = real_fopen(path, "w");
    if (!f) return;
    for (int i = 0; i < event_count; ++i) {
        const char* kind = events[i].kind == 'b'   ? "begin"
                           : events[i].kind == 's' ? "start"
                           : events[i].kind == 'o' ? "open"
                           : events[i].kind == 'm' ? "music"
                                                   : "swap";
        std::fprintf(f, "%s %.3f\n", kind, events[i].ms);
    }
    std::fclose(f);
}

void swapped() {
    note('w');
    if (demo_frames < 0) return;
    const char* limit = std::getenv("VT_BENCH_FRAMES");
    if (limit && ++demo_frames >= std::atoi(limit)) {
        finish();
        _exit(0);
    }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static auto real = next<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    note_path(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    note_path(path);
    return real(path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    note_path(path);
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
    note_path(path);
    return real(path, mode);
}

int SDL_PollEvent(SDL_Event* e) {
    static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    int have = real(e);
    if (have > 0 && e && e->type == SDL_MOUSEBUTTONUP) note('s');
    return have;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto real = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    real(window);
    swapped();
}

// The GLES2 program shows its frames with eglSwapBuffers (EGLDisplay and
// EGLSurface are pointers, EGLBoolean an unsigned int).
unsigned eglSwapBuffers(void* display, void* surface) {
    static auto real = next<unsigned (*)(void*, void*)>("eglSwapBuffers");
    unsigned shown = real(display, surface);
    swapped();
    return shown;
}
}
