// Preloaded into the player by the frame tests: the demo's clock made
// deterministic, and the picture of each buffer swap kept.
//   SDL_GetTicks   returns a clock that each reading moves on by 1 ms and
//                  each swap by VT_GRAB_STEP_MS more, so that the demo's
//                  frames come at fixed demo times (with a step of 369 ms:
//                  0, 37, 74 ... centiseconds) and its loading at fixed steps
//   swaps          the back buffer, read before the swap, is appended to
//                  VT_GRAB_FILE as width and height (32-bit, native order)
//                  and the RGBA rows bottom to top
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define GRAB_RGBA 0x1908
#define GRAB_UNSIGNED_BYTE 0x1401
#define GRAB_PACK_ALIGNMENT 0x0D05

static uint32_t grab_clock;

uint32_t SDL_GetTicks(void) { return grab_clock++; }

typedef struct SDL_Window SDL_Window;

static void grab_picture(SDL_Window* window) {
    static void (*drawable_size)(SDL_Window*, int*, int*);
    static void (*read_pixels)(int, int, int, int, unsigned, unsigned, void*);
    static void (*pixel_store)(unsigned, int);
    const char* path = getenv("VT_GRAB_FILE");
    if (!path) return;
    if (!drawable_size) *(void**)&drawable_size = dlsym(RTLD_DEFAULT, "SDL_GL_GetDrawableSize");
    if (!read_pixels) *(void**)&read_pixels = dlsym(RTLD_DEFAULT, "glReadPixels");
    if (!pixel_store) *(void**)&pixel_store = dlsym(RTLD_DEFAULT, "glPixelStorei");
    if (!drawable_size || !read_pixels || !pixel_store) return;
    int size[2] = {0, 0};
    drawable_size(window, &size[0], &size[1]);
    if (size[0] <= 0 || size[1] <= 0 || size[0] > 8192 || size[1] > 8192) return;
    size_t bytes = (size_t)size[0] * (size_t)size[1] * 4;
    unsigned char* pixels = malloc(bytes);
    FILE* f = fopen(path, "ab");
    if (pixels && f) {
        pixel_store(GRAB_PACK_ALIGNMENT, 4);
        read_pixels(0, 0, size[0], size[1], GRAB_RGBA, GRAB_UNSIGNED_BYTE, pixels);
        fwrite(size, sizeof size, 1, f);
        fwrite(pixels, bytes, 1, f);
    }
    if (f) fclose(f);
    free(pixels);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*real)(SDL_Window*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    grab_picture(window);
    if (real) real(window);
    const char* step = getenv("VT_GRAB_STEP_MS");
    grab_clock += step ? (uint32_t)strtoul(step, NULL, 10) : 0u;
}
