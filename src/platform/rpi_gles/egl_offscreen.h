// An OpenGL ES 2 context on a pixel buffer of Mesa's surfaceless platform,
// with no window system: how the tools and tests of the GLES2 program open
// one. 8 bits a colour channel, as the player's surface.
#pragma once
#include <EGL/egl.h>
#include <EGL/eglext.h>

struct EglOffscreen {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
};

// Current on success; egl_offscreen_close ends it whatever this returned.
inline bool egl_offscreen_open(EglOffscreen* gl, int width, int height, int depth_bits) {
    const EGLint config_attributes[] = {EGL_RED_SIZE,   8,          EGL_GREEN_SIZE,   8,
                                        EGL_BLUE_SIZE,  8,          EGL_ALPHA_SIZE,   8,
                                        EGL_DEPTH_SIZE, depth_bits, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
    static const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    *gl = EglOffscreen{EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT};
    gl->display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gl->display == EGL_NO_DISPLAY || !eglInitialize(gl->display, nullptr, nullptr)) return false;
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(gl->display, config_attributes, &config, 1, &count) || count < 1) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
    gl->context = eglCreateContext(gl->display, config, EGL_NO_CONTEXT, context_attributes);
    gl->surface = eglCreatePbufferSurface(gl->display, config, surface_attributes);
    if (gl->context == EGL_NO_CONTEXT || gl->surface == EGL_NO_SURFACE) return false;
    return eglMakeCurrent(gl->display, gl->surface, gl->surface, gl->context) == EGL_TRUE;
}

inline void egl_offscreen_close(EglOffscreen* gl) {
    if (gl->display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl->surface != EGL_NO_SURFACE) eglDestroySurface(gl->display, gl->surface);
    if (gl->context != EGL_NO_CONTEXT) eglDestroyContext(gl->display, gl->context);
    eglTerminate(gl->display);
    *gl = EglOffscreen{EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT};
}
