// Opening the music: the program's audio driver first, where its profile
// names one.
#include "runtime/music/music_internal.h"
#include "runtime/base/profile.h"
#include "runtime/base/sys.h"

int music_open(const char* name) {
    if (!name || !name[0]) return 1;
    if (vt_profile.audio_driver) sys_set_env("SDL_AUDIODRIVER", vt_profile.audio_driver);
    return music_open_after_env(name);
}
