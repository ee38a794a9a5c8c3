// Loads a demo package made from the input: a description and a model block
// (see vt_loader_input.h), one node per step, then releases it; once on the
// GLSL path with every capability (buffers, pixel buffers, npot textures,
// framebuffer objects), once on the texture-combiner path with none. The
// readers make GL objects, so a hidden window with a GL context is opened
// once.
#include <cstdio>
#include <cstdlib>

#include "../support/vt_loader_input.h"
#include "fuzz_folder.h"
#include "runtime/video/video_sdl/vtvideo_sdl.h"

namespace {

bool open_gl() {
    // A folder of its own for the driver's cache (fuzz_folder.h).
    if (fuzz_folder_make("fuzz_loader").empty()) return false;
    VtVideoHidden hidden;
    return vtvideo_open_hidden_context(&hidden, 64, 64) == 0;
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
