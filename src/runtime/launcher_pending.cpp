// Placeholder: replaced when this module lands.
#include "runtime/launcher.h"

// Every launcher call here returns a value-initialised result, zero or an empty struct, and each
// void call does nothing.
int launcher_width() { return {}; }
int launcher_height() { return {}; }
int launcher_init(uint8_t* target) { return {}; }
int launcher_handle_event(InputEvent event) { return {}; }
VideoSettings launcher_get_settings() { return {}; }
void launcher_free() {}
void launcher_redraw() {}
void launcher_draw_sprite(const LauncherWidget* widget, int offset) {}
