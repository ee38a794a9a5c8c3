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
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../vtframes/frames.h"
#include "runtime/video/video_egl/vtvideo_egl_common.h"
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

}  // namespace

int main(int argc, char** argv) {
    FramesOptions o;
    int depth = 16;
    if (!frames_parse(argc, argv, &o, depth_option, &depth)) return usage();

    VtEgl gl;
    if (!vtvideo_egl_open_offscreen(&gl, o.width, o.height, depth)) {
        std::fprintf(stderr, "vtframes_gles: no OpenGL ES 2 context (EGL error 0x%x)\n",
                     static_cast<unsigned>(eglGetError()));
        vtvideo_egl_close(&gl);
        return 1;
    }
    glViewport(0, 0, o.width, o.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    GlCaps caps = {};
    vtvideo_egl_caps(&caps);
    int status = frames_render("vtframes_gles", &o, &caps, 1, nullptr, nullptr);
    vtvideo_egl_close(&gl);
    return status;
}
