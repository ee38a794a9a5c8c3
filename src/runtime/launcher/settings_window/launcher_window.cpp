// The settings window on the video layer: opened, initialised on its
// pixels, drawn once and shown; later images shown on request.
#include "runtime/launcher/launcher.h"
#include "runtime/video/vtvideo.h"

int launcher_open() {
    if (vtvideo_open_launcher_window(launcher_width(), launcher_height()) == 1) return 1;
    if (launcher_init(vtvideo_launcher_pixels()) != 0) return 2;
    InputEvent first_draw = {INPUT_REDRAW, 0, 0};
    if (launcher_handle_event(first_draw) == 0) return 2;
    vtvideo_present_launcher();
    return 0;
}

void launcher_present() { vtvideo_present_launcher(); }
