// The cosine table of the generators and manipulators.
#pragma once
#include <cstdint>

extern float* cosine_table;  // 8192 entries, read through entry 4096

// The cosine table at trunc(steps) reduced modulo 4096 (the remainder keeps
// the sign, read from the table's middle); outside the 32-bit range or NaN
// reads the middle entry.
inline float cosine_at(float steps) {
    int32_t i = 0;
    if (steps >= -2147483648.0f && steps < 2147483648.0f) i = static_cast<int32_t>(steps);
    return cosine_table[4096 + i % 4096];
}

void cosine_build_table();
void cosine_free_table();
