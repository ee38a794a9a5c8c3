// vtframes: renders chosen frames of a demo package into PNG files.
//
//   vtframes PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A]
//            [--glsl|--fixed] [--novbo] [--nofbo] [--nonpot] [--loading] [--nowarmup]
//
// Opens a hidden GL window of the given size (default 640x360) on $DISPLAY,
// takes the capabilities as the player's video layer does, loads the loading
// screen and the demo of PACKAGE completely, and for each TIME (centiseconds)
// draws the demo's frame and writes OUT_PREFIX_TIME.png, printing one
// "wrote FILE" line per frame. --nofbo and --nonpot take those capabilities
// away on top of what the driver offers; --novbo does not ask for buffer
// objects. GLSL is the default renderer, as in the player. --loading draws
// the loading screen instead, its TIME being the loading progress (0 to 100)
// as the player draws it. The package is opened and loaded through the
// player's own sequence; --nowarmup leaves out its warm-up frame.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "frames.h"
#include "runtime/video/vtvideo.h"
#include "runtime/video/video_sdl/vtvideo_sdl.h"
#include "vtgl.h"

namespace {

struct DesktopOptions {
    uint8_t flags;  // VIDEO_*
    bool no_fbo, no_npot;
};

int usage() {
    std::fprintf(stderr,
                 "usage: vtframes PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A] [--glsl|--fixed] "
                 "[--novbo] [--nofbo] [--nonpot] [--loading] [--nowarmup]\n");
    return 2;
}

int desktop_option(int, char** argv, int i, void* context) {
    DesktopOptions* d = static_cast<DesktopOptions*>(context);
    const char* a = argv[i];
    if (!std::strcmp(a, "--glsl"))
        d->flags |= VIDEO_GLSL;
    else if (!std::strcmp(a, "--fixed"))
        d->flags &= static_cast<uint8_t>(~VIDEO_GLSL);
    else if (!std::strcmp(a, "--novbo"))
        d->flags &= static_cast<uint8_t>(~VIDEO_VBO);
    else if (!std::strcmp(a, "--nofbo"))
        d->no_fbo = true;
    else if (!std::strcmp(a, "--nonpot"))
        d->no_npot = true;
    else
        return 0;
    return 1;
}

void swap_window(void* hidden) { vtvideo_swap_hidden(static_cast<VtVideoHidden*>(hidden)); }

}  // namespace

int main(int argc, char** argv) {
    FramesOptions o;
    DesktopOptions d = {VIDEO_GLSL | VIDEO_VBO, false, false};
    if (!frames_parse(argc, argv, &o, desktop_option, &d)) return usage();

    VtVideoHidden hidden;
    GlCaps caps = {};
    int opened = vtvideo_open_hidden(&hidden, o.width, o.height, d.flags, &caps);
    int status = 1;
    if (opened == 1) {
        std::fprintf(stderr, "vtframes: no video: %s\n", SDL_GetError());
    } else if (opened == 2) {
        std::fprintf(stderr, "vtframes: no OpenGL context: %s\n", SDL_GetError());
    } else if (opened == 0) {
        if (d.no_fbo) caps.fbo = 0;
        if (d.no_npot) caps.npot = 0;
        uint8_t use_glsl = (d.flags & VIDEO_GLSL) ? 1 : 0;
        status = frames_render("vtframes", &o, &caps, use_glsl, swap_window, &hidden);
    }
    vtvideo_close_hidden(&hidden);
    return status;
}
