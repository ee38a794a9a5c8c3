// A compressed package entry as the loader inflates it: the 32-bit
// little-endian inflated length, then zlib at the best compression. The
// packing tool's, which the benchmarks' packages use too.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline bool vtpack_compress_entry(const uint8_t* in, size_t size, std::vector<uint8_t>* out) {
    uLong bound = compressBound(static_cast<uLong>(size));
    out->assign(4 + bound, 0);
    uint32_t n = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) (*out)[i] = static_cast<uint8_t>(n >> (8 * i));
    uLongf len = bound;
    if (compress2(out->data() + 4, &len, in, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) return false;
    out->resize(4 + len);
    return true;
}
