// What both video layers take from SDL: the screen check, the settings
// window (a renderer showing a CPU-drawn RGB image) and the event poll.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "runtime/video/vtvideo.h"

struct VtSdlLauncher {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    uint8_t* pixels;  // width x height RGB, owned
    int pixels_width;
};

// SDL falls back to drivers without a screen (offscreen, dummy) when no
// display answers; those count only when SDL_VIDEODRIVER names them.
bool vtvideo_sdl_has_screen();

// SDL video started on a driver with a screen: 0, else 1 (video shut again).
int vtvideo_sdl_start_video();

// The settings window of width x height with its title and an empty image,
// once SDL video has started; 0 ok, 1 failure ("Video init failed!").
int vtvideo_sdl_open_launcher(VtSdlLauncher* launcher, int width, int height);
void vtvideo_sdl_show_launcher(const VtSdlLauncher* launcher);
// Shows the image when the window has one: 0 shown, 1 nothing to show.
int vtvideo_sdl_present_launcher(const VtSdlLauncher* launcher);
// Destroys the texture, renderer and window (the pixels stay).
void vtvideo_sdl_close_launcher_window(VtSdlLauncher* launcher);
// Also frees the pixels.
void vtvideo_sdl_free_launcher(VtSdlLauncher* launcher);

// One poll: a quit, button release or expose event decides the result
// (*decisive set); otherwise Escape held is a quit and the left button held
// a press.
InputEvent vtvideo_sdl_poll(bool* decisive);
