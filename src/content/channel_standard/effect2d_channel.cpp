// Float to channel conversion of the Effect2D generators on the desktop
// programs: the truncated integer keeps its low bits, so negative values
// wrap (-1.5 gives 255 as a byte). NaN and values beyond the 64-bit range
// give 0.
#include "content/effect2d.h"

uint32_t effect2d_channel(float value) {
    if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}
