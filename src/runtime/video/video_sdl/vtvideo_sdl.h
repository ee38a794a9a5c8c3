// The SDL flavour of vtvideo on desktop GL: what it adds to the video
// interface (the driver's features as GLEW reads them, the capability report
// made from them, and the hidden window of the tools and tests).
#pragma once
#include <SDL.h>

#include <cstdint>

#include "runtime/video/vtvideo.h"

// What the driver offers, as GLEW and GL report it after the context opens.
struct GlFeatures {
    uint8_t version_1_3;
    uint8_t version_1_5;
    uint8_t version_2_1;
    uint8_t vertex_buffer_object;  // GL_ARB_vertex_buffer_object
    uint8_t pixel_buffer_object;   // GL_ARB_pixel_buffer_object
    uint8_t non_power_of_two;      // GL_ARB_texture_non_power_of_two
    uint8_t framebuffer_object;    // GL_EXT_framebuffer_object
    uint8_t nv_combine4;           // GL_NV_texture_env_combine4
    uint8_t ati_combine3;          // GL_ATI_texture_env_combine3
    int32_t max_texture_units;     // GL_MAX_TEXTURE_UNITS
};

// The current context's features (GLEW must have been initialised).
GlFeatures vtvideo_read_features();
// Fills caps from the features and the settings flags and logs the capability
// report; 0 ok, 1 below OpenGL 1.3 (the fatal text has been logged).
int vtvideo_report_caps(uint8_t flags, const GlFeatures* features, GlCaps* caps);
// The capabilities of the current context as the player takes them: the
// features read, the report logged, and the core buffer entry points
// pointed at the ARB ones below OpenGL 1.5. 0 ok, 1 below OpenGL 1.3.
int vtvideo_sdl_caps(uint8_t flags, GlCaps* caps, GlFeatures* features);

// A hidden window of width x height with a current, double-buffered GL
// context asked for as the player asks for its window, and GLEW started:
// how the tools, tests and fuzzers open desktop GL. Nothing is drawn or
// logged. 0 ok; 1 no video; 2 no context (SDL_GetError says why).
// vtvideo_close_hidden ends it whatever open returned.
struct VtVideoHidden {
    SDL_Window* window;
    SDL_GLContext context;
};
int vtvideo_open_hidden_context(VtVideoHidden* hidden, int width, int height);
// The same, then the window cleared as the player's is and caps filled as
// vtvideo_sdl_caps fills them (the report logged); 3 below OpenGL 1.3.
int vtvideo_open_hidden(VtVideoHidden* hidden, int width, int height, uint8_t flags, GlCaps* caps);
void vtvideo_swap_hidden(const VtVideoHidden* hidden);
void vtvideo_close_hidden(VtVideoHidden* hidden);
