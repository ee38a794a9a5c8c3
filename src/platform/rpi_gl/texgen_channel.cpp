// Float to channel byte and to random state for the generated images, as
// the Raspberry Pi programs convert them: a negative value (or NaN) gives 0,
// a value beyond the integer range saturates, the rest keeps the low bits of
// its truncation.
#include "content/texgen.h"

uint8_t texgen_channel(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 2147483648.0f) return 0xFF;
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)));
}

uint32_t texgen_seed(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}
