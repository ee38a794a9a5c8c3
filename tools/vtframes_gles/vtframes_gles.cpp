// vtframes_gles: renders chosen frames of a demo package through the GLES2
// program's code into PNG files, with no display at all.
//
//   vtframes_gles PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A] [--depth 16|24]
//
// Makes an OpenGL ES 2 context on an off-screen EGL surface of the given size
// (default 640x360; Mesa's surfaceless platform) with a depth buffer of 16
// bits as the program asks for (--depth 24 as a desktop window usually
// has, to compare with the desktop's frames), takes the capabilities the
// GLES2 video layer fixes, loads the loading screen and the demo of PACKAGE
// completely on the GLSL path, and for each TIME (centiseconds) draws the
// demo's frame and writes OUT_PREFIX_TIME.png, printing one "wrote FILE"
// line per frame.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "database/loader.h"
#include "platform/rpi_gles/vtvideo_egl.h"
#include "render/gfx.h"
#include "render/render.h"
#include "runtime/vtvideo.h"
#include "vtgl.h"

namespace {

struct Options {
    const char* package;
    const char* prefix;
    std::vector<uint32_t> times;
    int width, height;
    float aspect;
    int depth;
};

int usage() {
    std::fprintf(stderr, "usage: vtframes_gles PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A] [--depth 16|24]\n");
    return 2;
}

bool parse_uint(const char* text, uint32_t* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parse_args(int argc, char** argv, Options* o) {
    *o = Options{};
    o->width = 640;
    o->height = 360;
    o->depth = 16;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--size") && i + 1 < argc) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
                return false;
            o->width = w;
            o->height = h;
        } else if (!std::strcmp(a, "--aspect") && i + 1 < argc) {
            o->aspect = static_cast<float>(std::strtod(argv[++i], nullptr));
        } else if (!std::strcmp(a, "--depth") && i + 1 < argc) {
            o->depth = std::atoi(argv[++i]);
            if (o->depth != 16 && o->depth != 24) return false;
        } else if (a[0] == '-' && a[1] == '-') {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 3) return false;
    o->package = positional[0];
    o->prefix = positional[1];
    for (size_t i = 2; i < positional.size(); ++i) {
        uint32_t t = 0;
        if (!parse_uint(positional[i], &t)) return false;
        o->times.push_back(t);
    }
    if (!(static_cast<double>(o->aspect) >= 0.001))
        o->aspect = static_cast<float>(o->width) / static_cast<float>(o->height);
    return true;
}

struct OffscreenGl {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
};

// An OpenGL ES 2 context on a pixel buffer: the player's colour size, no
// window system.
bool offscreen_open(OffscreenGl* gl, int width, int height, int depth) {
    const EGLint config_attributes[] = {EGL_RED_SIZE,   8,  EGL_GREEN_SIZE,   8,
                                               EGL_BLUE_SIZE,  8,  EGL_ALPHA_SIZE,   8,
                                               EGL_DEPTH_SIZE, depth, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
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

// The package's two descriptions, ready for the loader's steps.
bool open_package(const char* path, Package* package) {
    package->file_name = nullptr;
    package->loader_state = nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    LoaderState* state = static_cast<LoaderState*>(std::calloc(1, sizeof(LoaderState)));
    if (!state) {
        std::fclose(file);
        return false;
    }
    state->use_glsl = 1;
    state->keep_pixels = 0;
    state->build_for_renderer = 1;
    state->file = file;
    package->file_name = strdup(path);
    package->loader_state = state;
    loader_open_entry(file, "loading.xmlz", &state->loading);
    loader_open_entry(file, "demo.xmlz", &state->main_demo);
    return true;
}

bool write_frame(const std::string& path, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Rows bottom-up in GL, top-down in the file.
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = &pixels[static_cast<size_t>(height - 1 - y) * width * 4];
        uint8_t* to = &rgb[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_args(argc, argv, &o)) return usage();

    OffscreenGl gl;
    if (!offscreen_open(&gl, o.width, o.height, o.depth)) {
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
    const uint8_t use_glsl = 1;
    int status = 1;
    Package package = {};
    if (!open_package(o.package, &package)) {
        std::fprintf(stderr, "vtframes_gles: cannot open %s\n", o.package);
    } else {
        uint16_t width = static_cast<uint16_t>(o.width);
        uint16_t height = static_cast<uint16_t>(o.height);
        ViewportRect viewport = {};
        gfx_letterbox(width, height, o.aspect, &viewport);
        gfx_init();
        gfx_default_state(caps.fbo, use_glsl, &viewport);
        while (loader_step_loading_screen(&package, &caps) <= 99) {
        }
        loader_finish_loading_screen(&package);
        while (loader_step_demo(&package, &caps) <= 99) {
        }
        loader_finish_demo(&package);

        status = 0;
        for (uint32_t t : o.times) {
            render_frame(loader_demo(&package), t, width, height, &viewport, &caps, use_glsl);
            std::string path = std::string(o.prefix) + "_" + std::to_string(t) + ".png";
            if (!write_frame(path, o.width, o.height)) {
                std::fprintf(stderr, "vtframes_gles: cannot write %s\n", path.c_str());
                status = 1;
                break;
            }
            std::printf("wrote %s\n", path.c_str());
            std::fflush(stdout);
        }
        gfx_shutdown();
    }
    loader_close(&package, &caps);
    offscreen_close(&gl);
    return status;
}
