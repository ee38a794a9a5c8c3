// The settings window's inside, for its own file and the tests: the widget
// record, the redraw and sprite drawing, and initialisation from another set
// of images.
#pragma once
#include <cstdint>

#include "runtime/launcher/launcher.h"

struct LauncherWidget {
    uint8_t* pixels;  // grey, one channel
    uint16_t x, y;
    int32_t width, height;
    uint8_t value;
    uint8_t count;
    const uint16_t* entry_offsets;
};

void launcher_redraw();
void launcher_draw_sprite(const LauncherWidget* widget, int offset);

// launcher_init with another set of encoded images (launcher_init passes the
// compiled-in one).
struct LauncherArt;
int launcher_init_art(uint8_t* target, const LauncherArt* art);
