// The frame tools' shared part: options, the package opened and loaded
// through the player's own sequence, frames read back into PNG files.
#include "frames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "database/loader/loader.h"
#include "render/gfx.h"
#include "runtime/base/log.h"
#include "render/render.h"
#include "runtime/main/main_load.h"
#include "vtgl.h"

namespace {

// Accepts only a whole decimal string: strtoull stops at the first non-digit, so "12x" leaves *end
// on 'x' and is refused.
bool parse_uint(const char* text, uint32_t* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    // A leading '-' is refused on its own because strtoull would otherwise wrap "-1" to a huge
    // value instead of failing. The 0xFFFFFFFF bound keeps the value inside uint32_t, so
    // "4294967296" is refused.
    if (*end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Rows bottom-up in GL, top-down in the file; read as RGBA, which every GL
// reads back.
bool write_frame(const std::string& path, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // Pack alignment 1 keeps each read row exactly width*4 bytes, which the row indexing below
    // depends on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < height; ++y) {
        // Output row y comes from GL row height-1-y; at a height of 360, file row 0 is GL row 359.
        const uint8_t* from = &pixels[static_cast<size_t>(height - 1 - y) * width * 4];
        uint8_t* to = &rgb[static_cast<size_t>(y) * width * 3];
        // Each pixel copies only its first three bytes, so the alpha that GL returns is dropped.
        for (int x = 0; x < width; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace

bool frames_parse(int argc, char** argv, FramesOptions* o, FramesExtraOption extra, void* context) {
    *o = FramesOptions{};
    o->width = 640;
    o->height = 360;
    o->warm_up = true;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--size") && i + 1 < argc) {
            int w = 0, h = 0;
            char tail = 0;
            // The trailing %c makes sscanf return 3 when anything follows the height, so "640x360"
            // passes and "640x360p" fails. Each side must lie between 16 and 8192.
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
                return false;
            o->width = w;
            o->height = h;
        } else if (!std::strcmp(a, "--aspect") && i + 1 < argc) {
            // An unreadable value gives 0 here, which the check at the end replaces with width /
            // height.
            o->aspect = static_cast<float>(std::strtod(argv[++i], nullptr));
        } else if (!std::strcmp(a, "--loading")) {
            o->loading = true;
        } else if (!std::strcmp(a, "--nowarmup")) {
            o->warm_up = false;
        } else if (a[0] == '-' && a[1] == '-') {
            // The count that extra returns includes argv[i] itself. For "--depth 24" it returns 2,
            // i moves on by one, and the loop's ++i then steps past the value.
            int taken = extra ? extra(argc, argv, i, context) : 0;
            if (taken <= 0) return false;
            i += taken - 1;
        } else {
            positional.push_back(a);
        }
    }
    // At least a package, a prefix and one time are needed.
    if (positional.size() < 3) return false;
    o->package = positional[0];
    o->prefix = positional[1];
    for (size_t i = 2; i < positional.size(); ++i) {
        uint32_t t = 0;
        if (!parse_uint(positional[i], &t)) return false;
        o->times.push_back(t);
    }
    // The negated comparison also catches NaN. For 640x360 the aspect becomes 640/360 ≈ 1.778.
    if (!(static_cast<double>(o->aspect) >= 0.001))
        o->aspect = static_cast<float>(o->width) / static_cast<float>(o->height);
    return true;
}

int frames_render(const char* tool, const FramesOptions* o, const GlCaps* caps, uint8_t use_glsl,
                  void (*swap)(void* context), void* context) {
    Package package = {};
    // Stays 1 when the package cannot be opened, so that path reports failure.
    int status = 1;
    // Opened and loaded as the player opens and loads it.
    if (loader_open_file(&package, o->package, use_glsl, 0, 1) != 0) {
        std::fprintf(stderr, "%s: cannot open %s\n", tool, o->package);
    } else {
        // frames_parse keeps both sides at or below 8192, so the cast to uint16_t does not change
        // them.
        uint16_t width = static_cast<uint16_t>(o->width);
        uint16_t height = static_cast<uint16_t>(o->height);
        ViewportRect viewport = {};
        gfx_letterbox(width, height, o->aspect, &viewport);
        gfx_init();
        gfx_default_state(caps->fbo, use_glsl, &viewport);
        MainLoad load = {&package, caps, &viewport, width, height, use_glsl, static_cast<uint8_t>(o->warm_up)};
        main_load_package(&load, nullptr, nullptr);

        status = 0;
        for (uint32_t t : o->times) {
            // The demo is fetched again for each time. With --loading, the time passed to
            // render_frame serves as the loading progress.
            Demo* demo = o->loading ? loader_loading_screen(&package) : loader_demo(&package);
            render_frame(demo, t, width, height, &viewport, caps, use_glsl);
            // For prefix "out" and time 250 this gives "out_250.png".
            std::string path = std::string(o->prefix) + "_" + std::to_string(t) + ".png";
            // The read comes after render_frame and before any swap, so it captures the frame that
            // was just drawn. The first failure stops the loop and the status becomes 1.
            if (!write_frame(path, o->width, o->height)) {
                std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
                status = 1;
                break;
            }
            std::printf("wrote %s\n", path.c_str());
            std::fflush(stdout);
            if (swap) swap(context);
        }
        log_flush_repeats();
        gfx_shutdown();
    }
    // Runs on both paths, including after a failed open, while gfx_shutdown runs only after a
    // successful one.
    loader_close(&package, caps);
    return status;
}
