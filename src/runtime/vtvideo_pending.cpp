// Placeholder: replaced when this module lands.
#include "runtime/vtvideo.h"

// Each function does nothing and returns a value-initialised result: 0, a null pointer or an
// all-zero event.
int vtvideo_open_launcher_window(int width, int height, int depth) { return {}; }
uint8_t* vtvideo_launcher_pixels() { return {}; }
int vtvideo_present_launcher() { return {}; }
InputEvent vtvideo_poll_input() { return {}; }
int vtvideo_create_opengl_context(VideoSettings* settings, GlCaps* caps) { return {}; }
void vtvideo_swap_buffers() {}
void vtvideo_shutdown() {}
