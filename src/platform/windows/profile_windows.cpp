// Windows: the music plays through DirectSound and starts 125 ms after the
// description's start; window messages are handled during the load, or
// Windows would mark the window "Not Responding" after 5 s without them.
#include "runtime/base/profile.h"

const VtProfile vt_profile = {1, {1, 1, 1, 1}, 0, 0, 125, 1, "directsound"};
