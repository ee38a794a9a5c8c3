// vtframes_gles: renders chosen frames of a demo package through the GLES2
// program's code into PNG files, with no display at all.
//
//   vtframes_gles PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A] [--depth 16|24] [--loading] [--nowarmup]
//
// Makes an OpenGL ES 2 context on an off-screen EGL surface of the given size
// (default 640x360; Mesa's surfaceless platform) with a depth buffer of 16
// bits as the program asks for (--depth 24 as a desktop window usually
// has, to compare with the desktop's frames), takes the capabilities the
// GLES2 video layer fixes, loads the loading screen and the demo of PACKAGE
// completely on the GLSL path, and for each TIME (centiseconds) draws the
// demo's frame and writes OUT_PREFIX_TIME.png, printing one "wrote FILE"
// line per frame. The package is opened and loaded through the player's
// own sequence; --nowarmup leaves out its warm-up frame.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../vtframes/frames.h"
#include "platform/rpi_gles/vtvideo_egl.h"
#include "vtgl.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vtframes_gles PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A] [--depth 16|24] "
                 "[--loading] [--nowarmup]\n");
    return 2;
}

int depth_option(int argc, char** argv, int i, void* context) {
    if (std::strcmp(argv[i], "--depth") != 0 || i + 1 >= argc) return 0;
    int* depth = static_cast<int*>(context);
    *depth = std::atoi(argv[i + 1]);
    return (*depth == 16 || *depth == 24) ? 2 : 0;
}

struct OffscreenGl {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
};

// An OpenGL ES 2 context on a pixel buffer: the player's colour size, no
// window system.
bool offscreen_open(OffscreenGl* gl, int width, int height, int depth) {
    const EGLint config_attributes[] = {EGL_RED_SIZE,   8, EGL_GREEN_SIZE, 8,     EGL_BLUE_SIZE,    8,
                                        EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, depth, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
    static const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    *gl = OffscreenGl{EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT};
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

void offscreen_close(OffscreenGl* gl) {
    if (gl->display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl->surface != EGL_NO_SURFACE) eglDestroySurface(gl->display, gl->surface);
    if (gl->context != EGL_NO_CONTEXT) eglDestroyContext(gl->display, gl->context);
    eglTerminate(gl->display);
}

}  // namespace

int main(int argc, char** argv) {
    FramesOptions o;
    int depth = 16;
    if (!frames_parse(argc, argv, &o, depth_option, &depth)) return usage();

    OffscreenGl gl;
    if (!offscreen_open(&gl, o.width, o.height, depth)) {
        std::fprintf(stderr, "vtframes_gles: no OpenGL ES 2 context (EGL error 0x%x)\n",
                     static_cast<unsigned>(eglGetError()));
        offscreen_close(&gl);
        return 1;
    }
    glViewport(0, 0, o.width, o.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    GlCaps caps = {};
    vtvideo_egl_caps(&caps);
    int status = frames_render("vtframes_gles", &o, &caps, 1, nullptr, nullptr);
    offscreen_close(&gl);
    return status;
}
