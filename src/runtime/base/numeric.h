// Float-to-integer conversions of values a description controls: truncation
// toward zero, saturating at the target's range, NaN as 0. The loader, the
// renderer and the generators convert through these.
#pragma once
#include <cstdint>

inline int32_t numeric_float_to_int(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}
