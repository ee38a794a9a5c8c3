// Windows: the music starts 125 ms after the description's start.
#include "runtime/profile.h"

const VtProfile vt_profile = {1, {1, 1, 1, 1}, 0, 0, 125};
