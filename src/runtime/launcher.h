// The settings window, composed on the CPU into the video layer's RGB buffer.
#pragma once
#include <cstdint>
#include "runtime/vtvideo.h"

enum : int {
    LAUNCHER_IDLE = 1,
    LAUNCHER_PRESENT = 2,
    LAUNCHER_START = 3,
    LAUNCHER_QUIT = 4,
};

struct LauncherWidget {
    uint8_t* pixels;  // grey, one channel
    uint16_t x, y;
    int32_t width, height;
    uint8_t value;
    uint8_t count;
    const uint16_t* entry_offsets;
};

int launcher_width();
int launcher_height();
int launcher_init(uint8_t* target);  // 0 ok; nonzero when the artwork cannot be used
int launcher_handle_event(InputEvent event);
VideoSettings launcher_get_settings();
void launcher_free();
void launcher_redraw();
void launcher_draw_sprite(const LauncherWidget* widget, int offset);

// The values the four switches start with (1 = ticked); each program's
// profile holds its own set.
struct LauncherSwitchDefaults {
    uint8_t fullscreen;
    uint8_t antialias;
    uint8_t music;
    uint8_t vbo;
};

// launcher_init with another set of encoded images (launcher_init passes the
// compiled-in one).
struct LauncherArt;
int launcher_init_art(uint8_t* target, const LauncherArt* art);
