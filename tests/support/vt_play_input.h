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
// of its text as raw entry bytes. A ninth and tenth block damage the
// package's directory (see vt_play_input_package).
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "database/loader/loader.h"
#include "database/budget.h"
#include "render/gfx.h"
#include "render/render.h"
#include "vt_loader_input.h"
#include "vtgl.h"

// What a draw left: the first GL error after a frame, or 0; and what a
// release left bound or current (empty when nothing).
struct VtPlayResult {
    uint32_t gl_error;
    const char* where;
    uint32_t frames;
    std::string bound;
};

// The names bound or current in the GL context that are not 0: the program,
// each of the first four units' textures, the vertex, index and pixel
// buffers, the framebuffer and renderbuffer.
inline std::string vt_gl_bound_names() {
    std::string out;
    auto add = [&](const std::string& what, GLenum query) {
        GLint name = 0;
        glGetIntegerv(query, &name);
        if (name) out += what + " " + std::to_string(name) + " ";
    };
    if (GLEW_VERSION_2_0) add("program", GL_CURRENT_PROGRAM);
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < 4; ++u) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        add("texture" + std::to_string(u), GL_TEXTURE_BINDING_2D);
        add("cube map" + std::to_string(u), GL_TEXTURE_BINDING_CUBE_MAP);
    }
    glActiveTexture(static_cast<GLenum>(active));
    add("vertex buffer", GL_ARRAY_BUFFER_BINDING);
    add("index buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
    add("pixel buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
    add("framebuffer", GL_FRAMEBUFFER_BINDING);
    add("renderbuffer", GL_RENDERBUFFER_BINDING);
    return out;
}

// Damage to the directory of a written package, one record of 3 bytes per
// fault: the entry (its index modulo the entry count), the kind of fault
// (modulo 5) and an amount.
enum VtPackageDamage {
    VT_DAMAGE_START_PAST_END,  // the entry starts past the end of the file
    VT_DAMAGE_END_PAST_END,    // and ends there
    VT_DAMAGE_END_BEFORE_START,
    VT_DAMAGE_INFLATE_SIZE,   // the size before compression lies
    VT_DAMAGE_NO_TERMINATOR,  // the directory runs on into the data
};

inline void vt_put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline uint32_t vt_get_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline void vt_damage_package(std::vector<uint8_t>* package, size_t entry_count, const uint8_t* records, size_t size) {
    std::vector<uint8_t>& out = *package;
    const uint32_t file_size = static_cast<uint32_t>(out.size());
    for (size_t r = 0; r + 3 <= size && entry_count > 0; r += 3) {
        uint8_t* e = out.data() + 3 + 40 * (records[r] % entry_count);
        const uint32_t amount = records[r + 2];
        const uint32_t start = vt_get_be32(e + 32);
        switch (records[r + 1] % 5) {
            case VT_DAMAGE_START_PAST_END: vt_put_be32(e + 32, file_size + amount); break;
            case VT_DAMAGE_END_PAST_END: vt_put_be32(e + 36, file_size + amount); break;
            case VT_DAMAGE_END_BEFORE_START: vt_put_be32(e + 36, start - 2 - amount); break;
            case VT_DAMAGE_INFLATE_SIZE:
                // Larger (up to 4 GiB) for an even amount, smaller for an odd one.
                if (start + 4 <= out.size()) {
                    uint32_t length = out[start] | out[start + 1] << 8 | out[start + 2] << 16 |
                                      static_cast<uint32_t>(out[start + 3]) << 24;
                    length = amount % 2 ? length >> (amount % 31) : length + (0xFFFFFFFFu >> (amount % 32));
                    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<uint8_t>(length >> (8 * i));
                }
                break;
            default: out[3 + 40 * entry_count] = static_cast<uint8_t>('a' + amount % 26); break;
        }
    }
}

// The input's package. An input that starts as a package does ("DP\1") is
// the package itself. Otherwise a ninth block is not an entry but damage
// records (see vt_damage_package), and a tenth the number of copies (of no
// bytes, named as the first entry) added to the directory: its first byte
// times 1024, its second byte plus one times 16.
inline std::vector<uint8_t> vt_play_input_package(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 'D' && data[1] == 'P' && data[2] == 1) return std::vector<uint8_t>(data, data + size);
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
    std::vector<uint8_t> damage, copies;
    for (int i = 0; i < 10 && at + 3 <= size; ++i) {
        size_t length = data[at] | data[at + 1] << 8 | static_cast<size_t>(data[at + 2]) << 16;
        at += 3;
        if (length > size - at) length = size - at;
        std::vector<uint8_t> block(data + at, data + at + length);
        at += length;
        if (i == 8) {
            damage = block;
        } else if (i == 9) {
            copies = block;
        } else {
            // An empty block is an entry of no bytes (its end just before its start).
            entries.push_back({"b" + std::to_string(i), block});
            entries.push_back({"z" + std::to_string(i), vt_loader_compress(block.data(), block.size())});
        }
    }
    if (!copies.empty()) {
        size_t n = copies[0] * size_t{1024} + (copies.size() > 1 ? copies[1] + 1u : 0u) * 16;
        const std::string first = entries[0].first;
        for (size_t i = 0; i < n; ++i) entries.push_back({first, {}});
    }
    std::vector<uint8_t> package = vt_test_package(entries);
    vt_damage_package(&package, entries.size(), damage.data(), damage.size());
    return package;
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

// Finds the package as the player does, from dir (a folder that holds
// nothing else that ends in "dpk"), as "fuzz.dpk": written there before and
// removed right after each open, the current directory put back, so that a
// stopped run leaves nothing in dir and writes nothing of its own there.
inline int32_t vt_play_open(Package* p, const char* dir, const std::vector<uint8_t>& package, uint8_t use_glsl) {
    const std::string path = std::string(dir) + "/fuzz.dpk";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return -1;
    const bool written = std::fwrite(package.data(), 1, package.size(), out) == package.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(path.c_str());
        return -1;
    }
    char here[4096];
    if (!getcwd(here, sizeof(here)) || chdir(dir) != 0) {
        std::remove(path.c_str());
        return -1;
    }
    int32_t opened = loader_open(p, use_glsl, 0, 1);
    std::remove("fuzz.dpk");
    if (chdir(here) != 0) std::abort();
    return opened;
}

// Plays the input's package (found in dir, see vt_play_open) on every setup
// at a window of width x height. The caller has a GL context current, with
// the shared framebuffer object made (fbo_create). The demo's frames follow
// the warm-up frame, as in the player.
inline VtPlayResult vt_play_input(const char* dir, const uint8_t* data, size_t size, const GlCaps* full, uint16_t width,
                                  uint16_t height) {
    VtPlayResult result = {0, nullptr, 0, {}};
    std::vector<uint8_t> package = vt_play_input_package(data, size);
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
    // The full budget is the player's own default, through its test
    // override; a small one is set as it is.
    const uint64_t budget = vt_loader_input_budget(data, size);
    const char* override_text = std::getenv("VT_TEST_BUDGET_MIB");
    const std::string kept = override_text ? override_text : "";
    const bool had_override = override_text != nullptr;
    if (budget == 256ull << 20) {
        setenv("VT_TEST_BUDGET_MIB", "256", 1);
        budget_set_limit(0);
    } else {
        budget_set_limit(budget);
    }
    for (int setup = 0; setup < 3; ++setup) {
        uint8_t use_glsl = 0;
        GlCaps caps = vt_play_setup(setup, full, &use_glsl);
        gfx_default_state(0, use_glsl, &viewport);
        check("the default state");
        Package p = {};
        if (vt_play_open(&p, dir, package, use_glsl) == 0) {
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
        // Nothing of the package stays bound for the next one.
        if (result.bound.empty()) result.bound = vt_gl_bound_names();
    }
    budget_set_limit(0);
    if (had_override)
        setenv("VT_TEST_BUDGET_MIB", kept.c_str(), 1);
    else
        unsetenv("VT_TEST_BUDGET_MIB");
    gfx_shutdown();
    return result;
}
