// One table of float inputs with the desktop programs' channel byte, seed and
// Effect2D channel, checked against every program's conversion helpers.
#pragma once
#include <cmath>
#include <cstdint>

struct VtConversionRow {
    float in;
    uint8_t channel;  // texgen_channel
    uint32_t seed;    // texgen_seed
    uint32_t effect;  // effect2d_channel
};

// Non-negative inputs first (every program converts them alike), then the
// negatives and NaN, which the Raspberry Pi programs turn into 0.
inline const VtConversionRow vt_conversion_rows[] = {
    {0.0f, 0, 0u, 0u},
    {0.99f, 0, 0u, 0u},
    {7.9f, 7, 7u, 7u},
    {254.9f, 254, 254u, 254u},
    {255.0f, 255, 255u, 255u},
    {300.7f, 44, 300u, 300u},
    {510.0f, 254, 510u, 510u},
    {2147483520.0f, 128, 2147483520u, 2147483520u},
    {2147483648.0f, 0, 2147483648u, 2147483648u},
    {3e9f, 0, 3000000000u, 3000000000u},
    {4294967296.0f, 0, 0u, 0u},
    {1e10f, 0, 1410065408u, 1410065408u},
    {9.3e18f, 0, 0u, 0u},
    {1e30f, 0, 0u, 0u},
    {INFINITY, 0, 0u, 0u},
    // Negative and NaN.
    {-0.5f, 0, 0u, 0u},
    {-1.0f, 255, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {-1.5f, 255, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {-3.0f, 253, 0xFFFFFFFDu, 0xFFFFFFFDu},
    {-228.6f, 28, 0xFFFFFF1Cu, 0xFFFFFF1Cu},
    {-255.0f, 1, 0xFFFFFF01u, 0xFFFFFF01u},
    {-1e10f, 0, 0xABF41C00u, 0xABF41C00u},
    {-1e30f, 0, 0u, 0u},
    {-INFINITY, 0, 0u, 0u},
    {NAN, 0, 0u, 0u},
};
