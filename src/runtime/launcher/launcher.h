// The settings window, composed on the CPU into the video layer's RGB buffer:
// what the main program calls (the widgets and drawing are in
// launcher_internal.h).
#pragma once
#include <cstdint>
#include "runtime/base/profile.h"
#include "runtime/video/vtvideo.h"

enum : int {
    LAUNCHER_IDLE = 1,
    LAUNCHER_PRESENT = 2,
    LAUNCHER_START = 3,
    LAUNCHER_QUIT = 4,
};

int launcher_width();
int launcher_height();
int launcher_init(uint8_t* target);  // 0 ok; nonzero when the artwork cannot be used
int launcher_handle_event(InputEvent event);
VideoSettings launcher_get_settings();
void launcher_free();

// The settings window on the video layer (the SETTINGS choice decides
// whether there is one): opened at launcher_width x launcher_height,
// initialised, drawn once and shown. 0 ok; 1 when no window opened (nothing
// to shut down); 2 when it opened but cannot be used.
int launcher_open();
// Shows the window's current image.
void launcher_present();
