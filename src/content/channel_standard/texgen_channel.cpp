// Float to channel byte and to random state for the generated images, as
// the desktop programs convert them: the low bits of the truncated integer.
// Out-of-range values and NaN give the x86 "integer indefinite" (the lowest
// integer), whose low bits are 0.
#include "content/gen_kernels.h"
#include "content/texgen.h"

uint8_t texgen_channel(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)));
}

void texgen_channels(const float* values, uint8_t* out, size_t count) { gen_kernels->channels(values, out, count); }

uint32_t texgen_seed(float value) {
    if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
