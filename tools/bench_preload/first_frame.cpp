// Loaded into the real player (LD_PRELOAD) by the bench script: notes when
// things a viewer waits for happen, on the monotonic clock, and writes them
// to the file named by VT_BENCH_EVENTS when the program ends:
//   begin T     the program started (this library's constructor)
//   start T     the last mouse button release the program read (START)
//   open T      a file whose name ends in "dpk" opened (the package)
//   music T     a file whose name ends in ".ogg" opened (after loading)
//   swap T      each buffer swap (loading frames, then the demo's frames),
//               through SDL or EGL, when it returned
// Every line after begin adds the time spent since the line before inside
// the calls of each kind: "read R upload U compile C draw D swap S" (package
// reads, texture and buffer uploads, shader compiles and links, draw calls,
// the buffer swap itself), then the count of draw calls and the CPU time of
// every thread of the process so far: "draws N cpu C" (on a loaded machine
// the time other processes had the core is between the swaps, not in C).
// Each draw call of 20 ms or more (wall or this thread's CPU time) is noted
// apart, where it ended: "longdraw T took WALL cpu CPU". Times in
// milliseconds. With VT_BENCH_FRAMES=N the program ends after the N-th swap
// that follows the music's open; without it the demo plays to its end.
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

enum Spent { SPENT_READ, SPENT_UPLOAD, SPENT_COMPILE, SPENT_DRAW, SPENT_SWAP, SPENT_COUNT };
const char* const spent_names[SPENT_COUNT] = {"read", "upload", "compile", "draw", "swap"};

struct Event {
    char kind;
    double ms;
    double spent[SPENT_COUNT];
    long draws;
    double cpu;
};

Event events[1 << 16];
int event_count = 0;
long draws = 0;  // draw calls since the last event

// A draw call of kLongDraw ms or more: when it returned, its wall and CPU time.
const double kLongDraw = 20.0;
struct LongDraw {
    double ms, wall, cpu;
};
LongDraw long_draws[1 << 14];
int long_draw_count = 0;
int demo_frames = -1;  // swaps since the music opened; -1 before
double spent[SPENT_COUNT];
int inside = 0;  // a timed call is open (GL calls made by another count once)

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// This thread's CPU time: what the driver computed inside a call, apart from
// the time other processes had the core.
double thread_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void note(char kind) {
    if (event_count >= static_cast<int>(sizeof events / sizeof events[0])) return;
    Event& e = events[event_count++];
    e.kind = kind;
    e.ms = now_ms();
    for (int i = 0; i < SPENT_COUNT; ++i) {
        e.spent[i] = spent[i];
        spent[i] = 0.0;
    }
    e.draws = draws;
    draws = 0;
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    e.cpu = static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Adds the time of the call it spans to its kind.
struct Timed {
    Spent kind;
    double start;
    bool on;
    explicit Timed(Spent k) : kind(k), start(now_ms()), on(inside++ == 0) {}
    ~Timed() {
        --inside;
        if (on) spent[kind] += now_ms() - start;
    }
};

bool ends_with(const char* s, const char* end) {
    if (!s) return false;
    size_t n = std::strlen(s), m = std::strlen(end);
    return n >= m && std::strcmp(s + n - m, end) == 0;
}

// The package's stream, once opened, for timing its reads (the player opens
// a descriptor and makes a stream of it).
FILE* package = nullptr;
int package_fd = -1;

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
        std::fprintf(f, "%s %.3f", kind, events[i].ms);
        if (i > 0) {
            for (int k = 0; k < SPENT_COUNT; ++k) std::fprintf(f, " %s %.3f", spent_names[k], events[i].spent[k]);
            std::fprintf(f, " draws %ld cpu %.3f", events[i].draws, events[i].cpu);
        }
        std::fprintf(f, "\n");
    }
    for (int i = 0; i < long_draw_count; ++i)
        std::fprintf(f, "longdraw %.3f took %.3f cpu %.3f\n", long_draws[i].ms, long_draws[i].wall, long_draws[i].cpu);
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

// The GL entry points timed, by name: the real one is the next library's or
// the one its loader hands out (GLEW asks glXGetProcAddressARB).
using GetProc = void* (*)(const unsigned char*);
void* real_gl(const char* name) {
    if (void* f = dlsym(RTLD_NEXT, name)) return f;
    static auto glx = next<GetProc>("glXGetProcAddressARB");
    if (void* f = glx ? glx(reinterpret_cast<const unsigned char*>(name)) : nullptr) return f;
    static auto egl = next<void* (*)(const char*)>("eglGetProcAddress");
    return egl ? egl(name) : nullptr;
}

// GL types spelled out (GLenum, GLuint unsigned int; GLint, GLsizei int;
// GLsizeiptr a pointer-sized signed integer).
using TexImage = void(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);

// Calls the real entry point `name` (looked up once) as time of `kind`.
template <typename F, typename... Args>
void timed_gl(F*& real, const char* name, Spent kind, Args... args) {
    if (!real) real = reinterpret_cast<F*>(real_gl(name));
    Timed t(kind);
    real(args...);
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
    const int fd = real(path, flags, mode);
    if (ends_with(path, "dpk")) package_fd = fd;
    return fd;
}

int open64(const char* path, int flags, ...) {
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    note_path(path);
    const int fd = real(path, flags, mode);
    if (ends_with(path, "dpk")) package_fd = fd;
    return fd;
}

FILE* fopen(const char* path, const char* mode) {
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    note_path(path);
    FILE* f = real(path, mode);
    if (ends_with(path, "dpk")) package = f;
    return f;
}

FILE* fopen64(const char* path, const char* mode) {
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
    note_path(path);
    FILE* f = real(path, mode);
    if (ends_with(path, "dpk")) package = f;
    return f;
}

FILE* fdopen(int fd, const char* mode) {
    static auto real = next<FILE* (*)(int, const char*)>("fdopen");
    FILE* f = real(fd, mode);
    if (fd >= 0 && fd == package_fd) package = f;
    return f;
}

size_t __fread_chk(void* out, size_t room, size_t size, size_t count, FILE* f) {
    static auto real = next<size_t (*)(void*, size_t, size_t, size_t, FILE*)>("__fread_chk");
    if (!f || f != package) return real(out, room, size, count, f);
    Timed t(SPENT_READ);
    return real(out, room, size, count, f);
}

size_t fread(void* out, size_t size, size_t count, FILE* f) {
    static auto real = next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
    if (!f || f != package) return real(out, size, count, f);
    Timed t(SPENT_READ);
    return real(out, size, count, f);
}

int fclose(FILE* f) {
    static auto real = next<int (*)(FILE*)>("fclose");
    if (f && f == package) {
        package = nullptr;
        package_fd = -1;
    }
    return real(f);
}

int SDL_PollEvent(SDL_Event* e) {
    static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    int have = real(e);
    if (have > 0 && e && e->type == SDL_MOUSEBUTTONUP) note('s');
    return have;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto real = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    {
        Timed t(SPENT_SWAP);
        real(window);
    }
    swapped();
}

// The GLES2 program shows its frames with eglSwapBuffers (EGLDisplay and
// EGLSurface are pointers, EGLBoolean an unsigned int).
unsigned eglSwapBuffers(void* display, void* surface) {
    static auto real = next<unsigned (*)(void*, void*)>("eglSwapBuffers");
    unsigned shown;
    {
        Timed t(SPENT_SWAP);
        shown = real(display, surface);
    }
    swapped();
    return shown;
}

void glTexImage2D(unsigned target, int level, int internal, int w, int h, int border, unsigned format, unsigned type,
                  const void* pixels) {
    static TexImage* real;
    timed_gl(real, "glTexImage2D", SPENT_UPLOAD, target, level, internal, w, h, border, format, type, pixels);
}

void glTexSubImage2D(unsigned target, int level, int x, int y, int w, int h, unsigned format, unsigned type,
                     const void* pixels) {
    static TexImage* real;
    timed_gl(real, "glTexSubImage2D", SPENT_UPLOAD, target, level, x, y, w, h, format, type, pixels);
}

void glBufferData(unsigned target, long size, const void* data, unsigned usage) {
    static void (*real)(unsigned, long, const void*, unsigned);
    timed_gl(real, "glBufferData", SPENT_UPLOAD, target, size, data, usage);
}

void glCompileShader(unsigned shader) {
    static void (*real)(unsigned);
    timed_gl(real, "glCompileShader", SPENT_COMPILE, shader);
}

void glLinkProgram(unsigned program) {
    static void (*real)(unsigned);
    timed_gl(real, "glLinkProgram", SPENT_COMPILE, program);
}

// Every draw call counted, and timed alone.
void glDrawElements(unsigned mode, int count, unsigned type, const void* indices) {
    static void (*real)(unsigned, int, unsigned, const void*);
    const double cpu = thread_cpu_ms(), wall = now_ms();
    timed_gl(real, "glDrawElements", SPENT_DRAW, mode, count, type, indices);
    const double end = now_ms(), took = end - wall, cpu_took = thread_cpu_ms() - cpu;
    ++draws;
    if ((took >= kLongDraw || cpu_took >= kLongDraw) &&
        long_draw_count < static_cast<int>(sizeof long_draws / sizeof long_draws[0]))
        long_draws[long_draw_count++] = LongDraw{end, took, cpu_took};
}

// GLEW's entry points: the timed ones above for the names they wrap.
void* glXGetProcAddressARB(const unsigned char* name) {
    static auto real = next<GetProc>("glXGetProcAddressARB");
    const char* n = reinterpret_cast<const char*>(name);
    if (std::strcmp(n, "glBufferData") == 0 || std::strcmp(n, "glBufferDataARB") == 0)
        return reinterpret_cast<void*>(glBufferData);
    if (std::strcmp(n, "glCompileShader") == 0 || std::strcmp(n, "glCompileShaderARB") == 0)
        return reinterpret_cast<void*>(glCompileShader);
    if (std::strcmp(n, "glLinkProgram") == 0 || std::strcmp(n, "glLinkProgramARB") == 0)
        return reinterpret_cast<void*>(glLinkProgram);
    return real ? real(name) : nullptr;
}

void* glXGetProcAddress(const unsigned char* name) { return glXGetProcAddressARB(name); }
}
