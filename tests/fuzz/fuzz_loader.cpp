// Loads a demo package made from the input: a description and a model block
// (see vt_loader_input.h), one node per step, then releases it; once on the
// GLSL path with every capability (buffers, pixel buffers, npot textures,
// framebuffer objects), once on the texture-combiner path with none. The
// readers make GL objects, so a hidden window with a GL context is opened
// once.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "../support/vt_loader_input.h"
#include "vtgl.h"

namespace {

bool open_gl() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_Window* window = SDL_CreateWindow("fuzz", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return false;
    SDL_GL_MakeCurrent(window, context);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    glGetError();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool gl_ready = open_gl();
    if (!gl_ready) {
        std::fprintf(stderr, "fuzz_loader: no GL context (run under xvfb-run)\n");
        std::abort();
    }
    GlCaps full = {};
    full.vbo = full.pbo = full.npot = full.fbo = full.nv_combine4 = 1;
    full.texture_units = 4;
    vt_loader_run_input(data, size, &full, 1);
    GlCaps none = {};
    none.texture_units = 2;
    vt_loader_run_input(data, size, &none, 0);
    return 0;
}
