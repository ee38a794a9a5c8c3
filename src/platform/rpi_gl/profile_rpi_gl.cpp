// Raspberry Pi on desktop OpenGL: the settings window starts with
// antialiasing off.
#include "runtime/base/profile.h"

const VtProfile vt_profile = {1, {1, 0, 1, 1}, 0, 0, 0, 0, nullptr};
