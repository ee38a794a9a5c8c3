// Ogg Vorbis music: a decoder thread fills a ring, the audio callback drains
// it. What the rest of the program calls; the ring, the decoder and the
// thread and callback bodies are in music_internal.h.
#pragma once

int music_open(const char* name);  // 0 ok, 1 failure
void music_play();
void music_close();
