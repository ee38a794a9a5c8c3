// Checksums of the benchmarks' outputs, recorded from the reference code.
#pragma once
#include <cstdint>

struct BenchChecksum {
    const char* name;
    uint64_t hash;
};

extern const BenchChecksum bench_checksums[];
extern const unsigned bench_checksum_count;
