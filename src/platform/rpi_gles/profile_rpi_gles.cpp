// Raspberry Pi on OpenGL ES 2: no settings window, the music always opened
// and started at 575 ms whatever the description says.
#include "runtime/base/profile.h"

const VtProfile vt_profile = {0, {1, 1, 1, 1}, 1, 1, 575, 0, nullptr};
