// Ogg Vorbis music: a decoder thread fills a ring, the audio callback drains it.
#pragma once
#include <cstdint>

int music_open(const char* name);  // 0 ok, 1 failure
void music_play();
void music_close();
int music_refill_thread(void* data);
void music_audio_callback(void* userdata, uint8_t* stream, int length);
