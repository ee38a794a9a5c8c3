// Plays a demo package made from the input (see vt_play_input.h): found in
// a folder of its own as the player finds it, both descriptions loaded
// and finished, frames drawn at a few times on the GLSL path and on the
// texture-combiner path with and without the driver's capabilities. A GL
// error left by any frame stops the run, as the debug checks inside the
// renderer do.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "../support/vt_play_input.h"
#include "fuzz_folder.h"
#include "runtime/video/vtvideo.h"
#include "runtime/video/video_sdl/vtvideo_sdl.h"
#include "vtgl.h"

namespace {

const int kWidth = 96, kHeight = 64;
GlCaps full_caps = {};
std::string dir;

bool open_gl() {
    // A folder of its own (fuzz_folder.h), so that the package is the only
    // one found; it holds the package only while it is opened.
    dir = fuzz_folder_make("fuzz_play");
    if (dir.empty()) return false;
    VtVideoHidden hidden;
    if (vtvideo_open_hidden(&hidden, kWidth, kHeight, VIDEO_GLSL | VIDEO_VBO, &full_caps) != 0) return false;
    fbo_create();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool gl_ready = open_gl();
    if (!gl_ready) {
        std::fprintf(stderr, "fuzz_play: no GL context (run under xvfb-run)\n");
        std::abort();
    }
    VtPlayResult r = vt_play_input(dir.c_str(), data, size, &full_caps, kWidth, kHeight);
    if (r.gl_error) {
        std::fprintf(stderr, "fuzz_play: GL error 0x%04X after %s\n", r.gl_error, r.where);
        std::abort();
    }
    if (!r.bound.empty()) {
        std::fprintf(stderr, "fuzz_play: left bound after the release: %s\n", r.bound.c_str());
        std::abort();
    }
    return 0;
}
