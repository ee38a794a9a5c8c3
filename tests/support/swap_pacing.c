// Preloaded into the programs the tests start: each buffer swap returns at
// the next tick of a 60 Hz clock, as a user's display paces it. On the
// software driver an unpaced swap returns at once, and a playing demo then
// takes every core the machine has from the tests beside it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <time.h>

#define PACING_PERIOD_NS 16666667LL

static long long pacing_now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Waits for the tick after the last one; a swap later than one period
// starts the clock again instead of catching up.
static void pacing_wait(void) {
    static __thread long long next;
    long long now = pacing_now_ns();
    if (next == 0 || now > next + PACING_PERIOD_NS) next = now;
    next += PACING_PERIOD_NS;
    struct timespec until = {(time_t)(next / 1000000000LL), (long)(next % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {}
}

typedef struct SDL_Window SDL_Window;
void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*real)(SDL_Window*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    pacing_wait();
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static unsigned int (*real)(void*, void*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned int result = real ? real(display, surface) : 0;
    pacing_wait();
    return result;
}
