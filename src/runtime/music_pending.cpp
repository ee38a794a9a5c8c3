// Placeholder: replaced when this module lands.
#include "runtime/music.h"

int music_open(const char* name) { return {}; }
void music_play() {}
void music_close() {}
int music_refill_thread(void* data) { return {}; }
void music_audio_callback(void* userdata, uint8_t* stream, int length) {}
