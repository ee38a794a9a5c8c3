// What every EGL video layer shares: an OpenGL ES 2 context on a display,
// its window surface, the swap and the release, each step checked whatever
// NDEBUG says (a failed one stops the program with the assertion report,
// which names the caller given); the same context off-screen for the tools
// and tests; the capabilities of a GLES2 program.
#pragma once
#include <EGL/egl.h>

struct GlCaps;

struct VtEgl {
    EGLDisplay display;
    EGLConfig config;
    EGLContext context;
    EGLSurface surface;
};

// The display of native_display, initialised; a config of 8-bit RGBA with a
// 16-bit depth buffer for a window whose content survives the swap; the
// OpenGL ES API bound and a GLES2 context made. Each step is followed by a
// check that the GL error state is clear.
void vtvideo_egl_open_context(VtEgl* egl, EGLNativeDisplayType native_display, const char* caller);
// The window surface on window, made current with the context, and cleared
// once (not swapped).
void vtvideo_egl_open_surface(VtEgl* egl, EGLNativeWindowType window, const char* caller);
void vtvideo_egl_swap(const VtEgl* egl);
// Context and surface released and the display terminated, where made.
void vtvideo_egl_close(VtEgl* egl);

// The context on a width x height pixel buffer of Mesa's surfaceless
// platform, with no window system, and depth_bits of depth: current on
// success, false (with EGL's error left) on failure; vtvideo_egl_close ends
// it whatever this returned.
bool vtvideo_egl_open_offscreen(VtEgl* egl, int width, int height, int depth_bits);

// The capabilities of a GLES2 program: buffer objects, framebuffer objects,
// non-power-of-two textures, 4 units, no pixel buffers or combiners.
void vtvideo_egl_caps(GlCaps* caps);
