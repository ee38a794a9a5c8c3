// Turns one fuzz input into a demo package, finds it as the player does,
// loads both descriptions, finishes them and draws frames, on the GLSL path
// and on the texture-combiner path. Shared by the play fuzzer and the test
// that replays its corpus.
//
// Input: the demo description, a NUL, the loading-screen description, a
// NUL, then data blocks, each a 3-byte little-endian length and its bytes
// (the last one cut at the input's end). Block i is the package entry "bI"
// as it is and "zI" compressed (models and shader texts read compressed
// entries, images raw ones). A description that starts with '!' is the rest
// of its text as raw entry bytes.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "database/loader.h"
#include "database/budget.h"
#include "render/gfx.h"
#include "render/render.h"
#include "vt_loader_input.h"
#include "vtgl.h"

// What a draw left: the first GL error after a frame, or 0.
struct VtPlayResult {
    uint32_t gl_error;
    const char* where;
    uint32_t frames;
};

inline std::vector<uint8_t> vt_play_input_package(const uint8_t* data, size_t size) {
    VtEntries entries;
    size_t at = 0;
    const char* names[2] = {"demo.xmlz", "loading.xmlz"};
    for (const char* name : names) {
        size_t end = at;
        while (end < size && data[end] != 0) ++end;
        if (end > at && data[at] == '!')
            entries.push_back({name, std::vector<uint8_t>(data + at + 1, data + end)});
        else if (end > at || name == names[0])
            entries.push_back({name, vt_loader_compress(data + at, end - at)});
        at = end < size ? end + 1 : end;
    }
    for (int i = 0; i < 8 && at + 3 <= size; ++i) {
        size_t length = data[at] | data[at + 1] << 8 | static_cast<size_t>(data[at + 2]) << 16;
        at += 3;
        if (length > size - at) length = size - at;
        std::vector<uint8_t> block(data + at, data + at + length);
        at += length;
        // An empty block is an entry of no bytes (its end just before its start).
        entries.push_back({"b" + std::to_string(i), block});
        entries.push_back({"z" + std::to_string(i), vt_loader_compress(block.data(), block.size())});
    }
    return vt_test_package(entries);
}

// Demo times (centiseconds) drawn for an input: the start and two taken
// from the input's hash, within the first half minute and ten minutes.
inline void vt_play_times(const uint8_t* data, size_t size, uint32_t times[3]) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    times[0] = 0;
    times[1] = h % 3000;
    times[2] = (h >> 8) % 60000;
}

// The three renderer setups: GLSL and texture combiners with what the
// driver offers (full, with the combiner extensions the video layer takes
// on that path), and texture combiners with nothing (no buffers, framebuffer
// objects, npot textures or pixel buffers; two units).
inline GlCaps vt_play_setup(int setup, const GlCaps* full, uint8_t* use_glsl) {
    *use_glsl = setup == 0;
    if (setup == 0) return *full;
    if (setup == 1) {
        GlCaps combiners = *full;
        combiners.nv_combine4 = GLEW_NV_texture_env_combine4 ? 1 : 0;
        combiners.ati_combine3 = !combiners.nv_combine4 && GLEW_ATI_texture_env_combine3 ? 1 : 0;
        return combiners;
    }
    GlCaps none = {};
    none.texture_units = 2;
    return none;
}

// Writes the package as "fuzz.dpk" in the current directory (which holds
// nothing else that ends in "dpk") and plays it on every setup at a window
// of width x height. The caller has a GL context current, with the shared
// framebuffer object made (fbo_create). The demo's frames follow the
// warm-up frame, as in the player.
inline VtPlayResult vt_play_input(const uint8_t* data, size_t size, const GlCaps* full, uint16_t width,
                                  uint16_t height) {
    VtPlayResult result = {0, nullptr, 0};
    std::vector<uint8_t> package = vt_play_input_package(data, size);
    FILE* out = std::fopen("fuzz.dpk", "wb");
    if (!out) return result;
    std::fwrite(package.data(), 1, package.size(), out);
    std::fclose(out);
    uint32_t times[3];
    vt_play_times(data, size, times);
    ViewportRect viewport = {};
    gfx_letterbox(width, height, 16.0f / 9.0f, &viewport);
    gfx_init();
    auto check = [&](const char* where) {
        GLenum error = glGetError();
        if (error != GL_NO_ERROR && !result.gl_error) {
            result.gl_error = error;
            result.where = where;
        }
        while (glGetError() != GL_NO_ERROR) {}
    };
    budget_set_limit(vt_loader_input_budget(data, size));
    for (int setup = 0; setup < 3; ++setup) {
        uint8_t use_glsl = 0;
        GlCaps caps = vt_play_setup(setup, full, &use_glsl);
        gfx_default_state(0, use_glsl, &viewport);
        check("the default state");
        Package p = {};
        if (loader_open(&p, use_glsl, 0, 1) == 0) {
            // The loading screen as the player draws it: while the demo
            // loads, with the progress as its time.
            while (loader_step_loading_screen(&p, &caps) <= 99) {}
            loader_finish_loading_screen(&p);
            int32_t progress = 0;
            bool drawn = false;
            while ((progress = loader_step_demo(&p, &caps)) <= 99) {
                if (!drawn && progress >= 50) {
                    render_frame(loader_loading_screen(&p), static_cast<uint32_t>(progress), width, height, &viewport,
                                 &caps, use_glsl);
                    check("a loading-screen frame");
                    drawn = true;
                }
            }
            if (!drawn) {
                render_frame(loader_loading_screen(&p), 100, width, height, &viewport, &caps, use_glsl);
                check("a loading-screen frame");
            }
            loader_finish_demo(&p);
            check("loading");
            render_warm_up(loader_demo(&p), 0, width, height, &viewport, &caps, use_glsl);
            check("the warm-up frame");
            for (uint32_t t : times) {
                render_frame(loader_demo(&p), t, width, height, &viewport, &caps, use_glsl);
                ++result.frames;
                check("a frame");
            }
        }
        loader_close(&p, &caps);
        check("the release");
    }
    budget_set_limit(0);
    gfx_shutdown();
    std::remove("fuzz.dpk");
    return result;
}
