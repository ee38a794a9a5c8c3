// Desktop Linux: settings window with all four switches ticked, music when
// the viewer chose it, at the description's start.
#include "runtime/base/profile.h"

const VtProfile vt_profile = {1, {1, 1, 1, 1}, 0, 0, 0, 0, nullptr};
