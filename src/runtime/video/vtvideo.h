// vtvideo: the player's video layer (settings window, input, the OpenGL
// window, capabilities, swap, shutdown), one back end per program: SDL's GL
// window (video_sdl/) or an EGL one (video_egl/).
#pragma once
#include <cstdint>

enum : uint8_t {
    VIDEO_GLSL = 0x01,
    VIDEO_FULLSCREEN = 0x02,
    VIDEO_ANTIALIAS = 0x04,
    VIDEO_MUSIC = 0x08,
    VIDEO_VBO = 0x10,
    VIDEO_FORCE_PBO = 0x20,
};

struct VideoSettings {
    uint32_t width;   // 0 = desktop width
    uint32_t height;  // 0 = desktop height
    float aspect;     // below 0.001 = width / height
    uint8_t flags;    // VIDEO_*
};

// What the OpenGL window offers and the program will use.
struct GlCaps {
    uint8_t vbo;
    uint8_t pbo;
    uint8_t npot;
    uint8_t texture_units;  // at most 4
    uint8_t nv_combine4;
    uint8_t ati_combine3;
    uint8_t fbo;
};

enum : uint8_t {
    INPUT_REDRAW = 0,
    INPUT_BUTTON_HELD = 1,
    INPUT_BUTTON_RELEASED = 2,
    INPUT_QUIT = 3,
    INPUT_EXPOSED = 4,
    INPUT_NONE = 5,
};

struct InputEvent {
    uint8_t kind;
    int32_t x;
    int32_t y;
};

// The settings window: only a back end whose program has one defines these.
int vtvideo_open_launcher_window(int width, int height);  // 0 ok, 1 failure
uint8_t* vtvideo_launcher_pixels();
int vtvideo_present_launcher();  // 0 shown, 1 nothing to show

void vtvideo_init_input();  // before the OpenGL window: input that needs a start of its own
InputEvent vtvideo_poll_input();
// Handles the window messages that wait, queueing their events for later
// polls (a quit among them is seen by the next vtvideo_poll_input).
void vtvideo_handle_messages();
int vtvideo_create_opengl_context(VideoSettings* settings, GlCaps* caps);  // 0 ok, 1 failure
void vtvideo_swap_buffers();
void vtvideo_shutdown();
