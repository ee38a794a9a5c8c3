// bench_player: figures a demo player's user cares about, each measured as a
// ratio within one run.
//
//   bench_player load PACKAGE           loading time against inflating and
//                                       decoding the package's entries alone
//   bench_player frames PACKAGE N       renders N frames of the main demo
//                                       (4 cs apart) and prints the average
//                                       frame time, for comparison with a
//                                       replay of the same GL calls
//
// Needs a display (the bench script runs it under Xvfb).
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image.h>

#include "database/dpk.h"
#include "database/loader.h"
#include "render/gfx.h"
#include "render/render.h"
#include "vtgl.h"

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool open_gl(SDL_Window** window, int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    *window = SDL_CreateWindow("bench_player", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!*window || !SDL_GL_CreateContext(*window)) return false;
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
}

GlCaps full_caps() {
    GlCaps caps = {};
    caps.vbo = 1;
    caps.npot = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    caps.fbo = GLEW_EXT_framebuffer_object ? 1 : 0;
    caps.pbo = GLEW_ARB_pixel_buffer_object ? 1 : 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    caps.texture_units = static_cast<uint8_t>(units > 4 ? 4 : units);
    return caps;
}

// The entry names of a package, read from its directory.
std::vector<std::string> entry_names(const char* path) {
    std::vector<std::string> names;
    FILE* f = std::fopen(path, "rb");
    if (!f) return names;
    std::fseek(f, 3, SEEK_SET);
    uint8_t entry[40];
    while (std::fread(entry, 1, 40, f) == 40) {
        bool empty = true;
        for (int i = 0; i < 32; ++i) empty = empty && entry[i] == 0;
        if (empty) break;
        names.emplace_back(reinterpret_cast<char*>(entry), strnlen(reinterpret_cast<char*>(entry), 32));
    }
    std::fclose(f);
    return names;
}

bool is_image(const std::string& name) {
    return name.size() > 4 && (name.compare(name.size() - 4, 4, ".png") == 0 ||
                               name.compare(name.size() - 4, 4, ".jpg") == 0);
}

// Reads, inflates and decodes every entry once; returns milliseconds.
double decode_all(const char* path, const std::vector<std::string>& names) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    double start = now_ms();
    for (const std::string& name : names) {
        uint32_t size = 0;
        uint8_t* bytes = dpk_read_entry(f, name.c_str(), &size);
        if (!bytes) continue;
        if (is_image(name)) {
            int w, h, c;
            stbi_uc* px = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &c, 0);
            stbi_image_free(px);
        } else if (size >= 6) {
            uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
            std::vector<char> out(length + 1);
            stbi_zlib_decode_buffer(out.data(), static_cast<int>(length), reinterpret_cast<const char*>(bytes + 4),
                                    static_cast<int>(size - 4));
        }
        std::free(bytes);
    }
    std::fclose(f);
    return now_ms() - start;
}

// Loads both demos of the package in the working directory; milliseconds.
double load_all(const GlCaps* caps) {
    double start = now_ms();
    Package package = {};
    if (loader_open(&package, 1, 0, 1) != 0) {
        loader_close(&package, caps);
        return -1;
    }
    while (loader_step_loading_screen(&package, caps) <= 99) {
    }
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, caps) <= 99) {
    }
    loader_finish_demo(&package);
    double t = now_ms() - start;
    loader_close(&package, caps);
    return t;
}

int bench_load(const char* path) {
    SDL_Window* window = nullptr;
    if (!open_gl(&window, 320, 180)) return 1;
    gfx_init();
    ViewportRect viewport;
    gfx_letterbox(320, 180, 16.0f / 9.0f, &viewport);
    gfx_default_state(1, 1, &viewport);
    GlCaps caps = full_caps();
    std::vector<std::string> names = entry_names(path);
    std::string dir = path, file = path;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos) {
        dir = dir.substr(0, slash);
        file = file.substr(slash + 1);
        if (chdir(dir.c_str()) != 0) return 1;
    }
    double best_decode = 1e30, best_load = 1e30;
    for (int i = 0; i < 3; ++i) {
        double d = decode_all(file.c_str(), names);
        double l = load_all(&caps);
        if (d < 0 || l < 0) {
            std::fprintf(stderr, "bench_player: cannot read %s\n", path);
            return 1;
        }
        if (d < best_decode) best_decode = d;
        if (l < best_load) best_load = l;
    }
    std::printf("loading / inflating and decoding alone: %.2f (%.1f ms / %.1f ms, %zu entries)\n",
                best_load / best_decode, best_load, best_decode, names.size());
    gfx_shutdown();
    return 0;
}

int bench_frames(const char* path, int frames) {
    SDL_Window* window = nullptr;
    const int w = 1280, h = 720;
    if (!open_gl(&window, w, h)) return 1;
    std::string dir = path;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && chdir(dir.substr(0, slash).c_str()) != 0) return 1;
    gfx_init();
    ViewportRect viewport;
    gfx_letterbox(w, h, 16.0f / 9.0f, &viewport);
    GlCaps caps = full_caps();
    gfx_default_state(caps.fbo, 1, &viewport);
    Package package = {};
    if (loader_open(&package, 1, 0, 1) != 0) return 1;
    while (loader_step_loading_screen(&package, &caps) <= 99) {
    }
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, &caps) <= 99) {
    }
    loader_finish_demo(&package);
    Demo* demo = loader_demo(&package);
    glFinish();
    double start = now_ms();
    for (int i = 0; i < frames; ++i) {
        render_frame(demo, static_cast<uint32_t>(i) * 4u, w, h, &viewport, &caps, 1);
        SDL_GL_SwapWindow(window);
    }
    glFinish();
    double per_frame = (now_ms() - start) / frames;
    std::printf("frames: %d, %.3f ms per frame\n", frames, per_frame);
    loader_close(&package, &caps);
    gfx_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "load") == 0) return bench_load(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "frames") == 0) return bench_frames(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: bench_player load PACKAGE | frames PACKAGE N\n");
    return 2;
}
