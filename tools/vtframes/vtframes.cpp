// vtframes: renders chosen frames of a demo package into PNG files.
//
//   vtframes PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A]
//            [--glsl|--fixed] [--novbo] [--nofbo] [--nonpot] [--loading]
//
// Opens a hidden GL window of the given size (default 640x360) on $DISPLAY,
// takes the capabilities as the player's video layer does, loads the loading
// screen and the demo of PACKAGE completely, and for each TIME (centiseconds)
// draws the demo's frame and writes OUT_PREFIX_TIME.png, printing one
// "wrote FILE" line per frame. --nofbo and --nonpot take those capabilities
// away on top of what the driver offers; --novbo does not ask for buffer
// objects. GLSL is the default renderer, as in the player. --loading draws
// the loading screen instead, its TIME being the loading progress (0 to 100)
// as the player draws it.
#include <SDL.h>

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
#include "render/gfx.h"
#include "render/render.h"
#include "vtgl.h"
#include "runtime/vtvideo.h"

namespace {

struct Options {
    const char* package;
    const char* prefix;
    std::vector<uint32_t> times;
    int width, height;
    float aspect;
    uint8_t flags;  // VIDEO_*
    bool no_fbo, no_npot;
    bool loading;  // draw the loading screen, not the demo
};

int usage() {
    std::fprintf(stderr,
                 "usage: vtframes PACKAGE OUT_PREFIX TIME... [--size WxH] [--aspect A] [--glsl|--fixed] "
                 "[--novbo] [--nofbo] [--nonpot] [--loading]\n");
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
    o->aspect = 0.0f;
    o->flags = VIDEO_GLSL | VIDEO_VBO;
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
        } else if (!std::strcmp(a, "--glsl")) {
            o->flags |= VIDEO_GLSL;
        } else if (!std::strcmp(a, "--fixed")) {
            o->flags &= static_cast<uint8_t>(~VIDEO_GLSL);
        } else if (!std::strcmp(a, "--novbo")) {
            o->flags &= static_cast<uint8_t>(~VIDEO_VBO);
        } else if (!std::strcmp(a, "--nofbo")) {
            o->no_fbo = true;
        } else if (!std::strcmp(a, "--nonpot")) {
            o->no_npot = true;
        } else if (!std::strcmp(a, "--loading")) {
            o->loading = true;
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
    if (!(static_cast<double>(o->aspect) >= 0.001)) o->aspect = static_cast<float>(o->width) / static_cast<float>(o->height);
    return true;
}

// The package's two descriptions, ready for the loader's steps.
bool open_package(const char* path, uint8_t use_glsl, Package* package) {
    package->file_name = nullptr;
    package->loader_state = nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    LoaderState* state = static_cast<LoaderState*>(std::calloc(1, sizeof(LoaderState)));
    if (!state) {
        std::fclose(file);
        return false;
    }
    state->use_glsl = use_glsl;
    state->keep_pixels = 0;
    state->build_for_renderer = 1;
    state->file = file;
    state->budget = loader_budget_new();
    state->loading.budget = &state->budget;
    state->main_demo.budget = &state->budget;
    package->file_name = strdup(path);
    package->loader_state = state;
    loader_open_entry(file, "loading.xmlz", &state->loading);
    loader_open_entry(file, "demo.xmlz", &state->main_demo);
    return true;
}

bool write_frame(const std::string& path, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    std::vector<uint8_t> flipped(pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[static_cast<size_t>(y) * row], &pixels[static_cast<size_t>(height - 1 - y) * row], row);
    return stbi_write_png(path.c_str(), width, height, 3, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_args(argc, argv, &o)) return usage();

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vtframes: no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Vantric Engine v1.6", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          o.width, o.height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "vtframes: no OpenGL context: %s\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_MakeCurrent(window, context);
    glewInit();
    glViewport(0, 0, o.width, o.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    GlCaps caps = {};
    GlFeatures features = vtvideo_read_features();
    int status = 1;
    if (vtvideo_report_caps(o.flags, &features, &caps) == 0) {
        if (caps.vbo && !features.version_1_5) {
            glGenBuffers = glGenBuffersARB;
            glBindBuffer = glBindBufferARB;
            glBufferData = glBufferDataARB;
            glDeleteBuffers = glDeleteBuffersARB;
        }
        if (o.no_fbo) caps.fbo = 0;
        if (o.no_npot) caps.npot = 0;
        uint8_t use_glsl = (o.flags & VIDEO_GLSL) ? 1 : 0;

        Package package = {};
        if (!open_package(o.package, use_glsl, &package)) {
            std::fprintf(stderr, "vtframes: cannot open %s\n", o.package);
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
                Demo* demo = o.loading ? loader_loading_screen(&package) : loader_demo(&package);
                render_frame(demo, t, width, height, &viewport, &caps, use_glsl);
                std::string path = std::string(o.prefix) + "_" + std::to_string(t) + ".png";
                if (!write_frame(path, o.width, o.height)) {
                    std::fprintf(stderr, "vtframes: cannot write %s\n", path.c_str());
                    status = 1;
                    break;
                }
                std::printf("wrote %s\n", path.c_str());
                std::fflush(stdout);
                SDL_GL_SwapWindow(window);
            }
            gfx_shutdown();
        }
        loader_close(&package, &caps);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
