// Float to channel conversion of the Effect2D generators on the Raspberry Pi
// programs: a negative value (or NaN) counts as 0; every other value converts
// as on the desktop programs (the low bits of the truncated integer).
#include "content/effect2d.h"

uint32_t effect2d_channel(float value) {
    if (!(value >= 0.0f)) return 0;
    if (!(value < 9223372036854775808.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}
