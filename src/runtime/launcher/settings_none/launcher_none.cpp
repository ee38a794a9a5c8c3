// No settings window: the program starts with the settings its switches
// give at rest (desktop size, its own aspect, no flags; the profile adds
// what the program always does).
#include "runtime/launcher/launcher.h"

int launcher_width() { return 0; }
int launcher_height() { return 0; }
int launcher_init(uint8_t* target) { return 1; }
int launcher_handle_event(InputEvent event) { return 0; }
VideoSettings launcher_get_settings() { return VideoSettings{}; }
void launcher_free() {}
int launcher_open() { return 1; }
void launcher_present() {}
