// vtvideo on SDL2: the settings window (a renderer showing a CPU-drawn RGB
// image), input polling, the OpenGL window, its capabilities, swap, shutdown.
#include <SDL.h>

#include <cstdlib>

#include "vtgl.h"
#include "runtime/base/log.h"
#include "runtime/video/vtvideo.h"
#include "runtime/video/video_sdl/vtvideo_sdl.h"
#include "runtime/video/vtvideo_sdl_common.h"

namespace {

const char* const kTitle = "Vantric Engine v1.6";
// Logged before and after the capability report, fencing the report off in the log.
const char* const kRule = "==========================================================================";

// Shared by every call below: the launcher lives until vtvideo_create_opengl_context closes its
// window, and the OpenGL window and context live until vtvideo_shutdown.
struct VtVideoState {
    VtSdlLauncher launcher;  // the settings window
    SDL_Window* window;      // the OpenGL window
    SDL_GLContext context;
    // Desktop size of display 0, read when the launcher opens. It stays 640 x 480 if that query
    // fails, and it fills in a zero width or height in the settings.
    int32_t desktop_width;
    int32_t desktop_height;
};

// A launcher of nulls and zero, so closing or freeing it before it opens releases nothing.
VtVideoState state = {{nullptr, nullptr, nullptr, nullptr, 0}, nullptr, nullptr, 640, 480};

// The GL attributes set before this call shape the request. Null comes back on failure, so the
// caller can retry with other attributes.
SDL_Window* create_gl_window(int width, int height, uint8_t flags) {
    Uint32 window_flags = SDL_WINDOW_OPENGL;
    if (flags & VIDEO_FULLSCREEN) window_flags |= SDL_WINDOW_FULLSCREEN;
    return SDL_CreateWindow("Vantric Engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            window_flags);
}

}  // namespace

// Returns 1, with the desktop size untouched, when SDL video finds no driver with a screen.
int vtvideo_open_launcher_window(int width, int height) {
    if (vtvideo_sdl_start_video() != 0) return 1;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        state.desktop_width = mode.w;
        state.desktop_height = mode.h;
    }
    return vtvideo_sdl_open_launcher(&state.launcher, width, height);
}

uint8_t* vtvideo_launcher_pixels() { return state.launcher.pixels; }

// Gives 1 once the OpenGL window has replaced the launcher, since the launcher's renderer and
// texture are then null.
int vtvideo_present_launcher() { return vtvideo_sdl_present_launcher(&state.launcher); }

InputEvent vtvideo_poll_input() {
    // The shared poll's decisive flag is dropped here; only the event is returned, INPUT_NONE when
    // nothing happened.
    bool decisive = false;
    return vtvideo_sdl_poll(&decisive);
}

GlFeatures vtvideo_read_features() {
    GlFeatures f = {};
    f.version_1_3 = GLEW_VERSION_1_3 ? 1 : 0;
    f.version_1_5 = GLEW_VERSION_1_5 ? 1 : 0;
    f.version_2_1 = GLEW_VERSION_2_1 ? 1 : 0;
    f.vertex_buffer_object = GLEW_ARB_vertex_buffer_object ? 1 : 0;
    f.pixel_buffer_object = GLEW_ARB_pixel_buffer_object ? 1 : 0;
    f.non_power_of_two = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    f.framebuffer_object = GLEW_EXT_framebuffer_object ? 1 : 0;
    f.nv_combine4 = GLEW_NV_texture_env_combine4 ? 1 : 0;
    f.ati_combine3 = GLEW_ATI_texture_env_combine3 ? 1 : 0;
    if (f.version_1_3) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        f.max_texture_units = units;
    }
    return f;
}

// The six flags are cleared first, so a return of 1 below OpenGL 1.3 leaves none of them set;
// texture_units is written only past that check.
int vtvideo_report_caps(uint8_t flags, const GlFeatures* f, GlCaps* caps) {
    caps->vbo = 0;
    caps->pbo = 0;
    caps->npot = 0;
    caps->nv_combine4 = 0;
    caps->ati_combine3 = 0;
    caps->fbo = 0;
    if (!f->version_1_3) {
        log_error("Error: OpenGL 1.3 required, please install a proper OpenGL driver.");
        return 1;
    }
    log_printf("%s", kRule);
    if (flags & VIDEO_VBO) {
        if (f->vertex_buffer_object) {
            log_printf("VBO support detected.");
            caps->vbo = 1;
        } else {
            log_printf("No VBO support.");
        }
    }
    if (!f->pixel_buffer_object) {
        log_printf("No PBO support.");
    } else if (f->version_2_1 || (flags & VIDEO_FORCE_PBO)) {
        log_printf("PBO support detected.");
        caps->pbo = 1;
    } else {
        log_printf(
            "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i disable it. Use "
            "-forcepbo to enable it.");
    }
    if (f->non_power_of_two) {
        log_printf("NPOT texture support detected.");
        caps->npot = 1;
    } else {
        log_printf("No NPOT texture support.");
    }
    if (f->framebuffer_object) {
        log_printf("EXT_framebuffer_object support detected.");
        caps->fbo = 1;
    } else {
        log_printf("No EXT_framebuffer_object support.");
    }
    // Clamped to 0..4 to fit the byte and its limit: 8 units become 4, and a negative count
    // becomes 0.
    int32_t units = f->max_texture_units;
    if (units > 4) units = 4;
    if (units < 0) units = 0;
    caps->texture_units = static_cast<uint8_t>(units);
    // GLSL leaves both combiners at 0 even when they are offered; otherwise the NV combiner is
    // preferred when a driver has both.
    if (flags & VIDEO_GLSL) {
        log_printf("Using GLSL shaders.");
    } else if (f->nv_combine4) {
        log_printf("Using %d texture units + NV_texture_env_combine4.", units);
        caps->nv_combine4 = 1;
    } else if (f->ati_combine3) {
        log_printf("Using %d texture units + ATI_texture_env_combine3.", units);
        caps->ati_combine3 = 1;
    } else {
        log_printf("Using %d texture units", units);
    }
    log_printf("%s", kRule);
    return 0;
}

// Features are written before the report, so the caller has them even when 1 comes back; the
// pointer swap below runs only on success.
int vtvideo_sdl_caps(uint8_t flags, GlCaps* caps, GlFeatures* features) {
    *features = vtvideo_read_features();
    if (vtvideo_report_caps(flags, features, caps) != 0) return 1;
    // The rest of the program calls only the core buffer entry points.
    if (caps->vbo && !features->version_1_5) {
        // From 1.3 up to below 1.5, the GLEW pointers of the core buffer calls take the ARB entry
        // points, which take the same arguments.
        glGenBuffers = glGenBuffersARB;
        glBindBuffer = glBindBufferARB;
        glBufferData = glBufferDataARB;
        glDeleteBuffers = glDeleteBuffersARB;
    }
    return 0;
}

// The launcher window closes first, but its pixels stay until shutdown. The settings are completed
// and written back before the window is made.
int vtvideo_create_opengl_context(VideoSettings* settings, GlCaps* caps) {
    vtvideo_sdl_close_launcher_window(&state.launcher);
    uint8_t flags = settings->flags;
    if (flags & VIDEO_ANTIALIAS) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    }
    // If either size is 0, both are replaced by the desktop's: 0 x 720 on a 1920 x 1080 desktop
    // becomes 1920 x 1080.
    if (settings->width == 0 || settings->height == 0) {
        settings->width = static_cast<uint32_t>(state.desktop_width);
        settings->height = static_cast<uint32_t>(state.desktop_height);
    }
    // Any aspect below 0.001, zero and negatives included, is recomputed from the final size: 1280
    // x 1024 gives 1.25.
    if (static_cast<double>(settings->aspect) < 0.001)
        settings->aspect = static_cast<float>(settings->width) / static_cast<float>(settings->height);
    int width = static_cast<int>(settings->width);
    int height = static_cast<int>(settings->height);

    state.window = create_gl_window(width, height, flags);
    if (!state.window && (flags & VIDEO_ANTIALIAS)) {
        log_printf("Failed to create opengl context, trying without antialiasing.");
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        state.window = create_gl_window(width, height, flags);
        if (state.window) log_printf("Success! :)");
    }
    // The 320 x 240 window only chooses the message: if it opens, GL works but not at the size
    // asked. It stays in state.window until vtvideo_shutdown.
    if (!state.window) {
        state.window = SDL_CreateWindow("Vantric Engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240,
                                        SDL_WINDOW_OPENGL);
        if (state.window)
            log_error("Error: failed to create opengl context, please try another resolution.");
        else
            log_error("Error: failed to create opengl context, please install OpenGL driver.");
        return 1;
    }
    if (flags & VIDEO_FULLSCREEN) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetWindowTitle(state.window, kTitle);

    // Without a working context GLEW reports no OpenGL version, and the
    // report below fails on it.
    state.context = SDL_GL_CreateContext(state.window);
    glewInit();

    // Two clear-and-swap rounds leave both the front and the back buffer black.
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(state.window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(state.window);

    // Only caps reach the caller; a return of 1 below OpenGL 1.3 comes back with the window still
    // open.
    GlFeatures features;
    return vtvideo_sdl_caps(flags, caps, &features);
}

// SDL's events need no start of their own.
void vtvideo_init_input() {}

void vtvideo_swap_buffers() { SDL_GL_SwapWindow(state.window); }

// The context goes before its window, then the launcher's window and pixels, and SDL_Quit ends
// every subsystem. Each pointer is nulled, so a second call releases nothing.
void vtvideo_shutdown() {
    if (state.context) SDL_GL_DeleteContext(state.context);
    state.context = nullptr;
    if (state.window) SDL_DestroyWindow(state.window);
    state.window = nullptr;
    vtvideo_sdl_free_launcher(&state.launcher);
    SDL_Quit();
}

// Both pointers are nulled first, so vtvideo_close_hidden works after any failure. There is no
// screen check, and a failed window or a failed context both give 2.
int vtvideo_open_hidden_context(VtVideoHidden* hidden, int width, int height) {
    hidden->window = nullptr;
    hidden->context = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    hidden->window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    hidden->context = hidden->window ? SDL_GL_CreateContext(hidden->window) : nullptr;
    if (!hidden->context) return 2;
    SDL_GL_MakeCurrent(hidden->window, hidden->context);
    glewInit();
    // Discards any error flag glewInit left, so later error checks start clear.
    glGetError();
    glViewport(0, 0, width, height);
    return 0;
}

// Codes 1 and 2 pass through, and a failed report becomes 3. There is one swap, then the back
// buffer is cleared again.
int vtvideo_open_hidden(VtVideoHidden* hidden, int width, int height, uint8_t flags, GlCaps* caps) {
    const int opened = vtvideo_open_hidden_context(hidden, width, height);
    if (opened != 0) return opened;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(hidden->window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GlFeatures features;
    return vtvideo_sdl_caps(flags, caps, &features) == 0 ? 0 : 3;
}

void vtvideo_swap_hidden(const VtVideoHidden* hidden) { SDL_GL_SwapWindow(hidden->window); }

void vtvideo_close_hidden(VtVideoHidden* hidden) {
    if (hidden->context) SDL_GL_DeleteContext(hidden->context);
    if (hidden->window) SDL_DestroyWindow(hidden->window);
    hidden->context = nullptr;
    hidden->window = nullptr;
    // Balances the SDL_InitSubSystem of the open, whatever the open returned.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
