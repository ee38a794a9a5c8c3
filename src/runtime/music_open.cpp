// Opening the music: a program that must choose its audio driver first
// replaces this file.
#include "runtime/music_internal.h"

int music_open(const char* name) {
    if (!name || !name[0]) return 1;
    return music_open_after_env(name);
}
