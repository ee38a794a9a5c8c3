// The Windows program plays its music through DirectSound.
#include "platform/windows/win32_api.h"
#include "runtime/music.h"

int music_open(const char* name) {
    if (!name || !name[0]) return 1;
    _putenv("SDL_AUDIODRIVER=directsound");
    return music_open_after_env(name);
}
