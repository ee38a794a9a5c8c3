// Float to channel conversion of the Effect2D generators on the Raspberry Pi
// programs: saturation at 0, so a negative value (or NaN) counts as 0.
#include "content/effect2d.h"

uint32_t effect2d_channel(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}
