// The Windows program plays its music through DirectSound.
#include <stdlib.h>

#include "runtime/music_internal.h"

int music_open(const char* name) {
    if (!name || !name[0]) return 1;
    _putenv("SDL_AUDIODRIVER=directsound");
    return music_open_after_env(name);
}
