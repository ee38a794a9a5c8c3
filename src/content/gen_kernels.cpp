// The table of the generators' hot loops: gen_kernels_loops.h built for the
// baseline target and, on x86, for AVX2, chosen once at start by what the
// CPU reports. No FMA in the target list: a product and a sum must not fuse.
#include "content/gen_kernels.h"

#include <cmath>
#include <cstring>

#include "content/texgen.h"

#define GEN_TABLE(ns, name)                                                                                 \
    {                                                                                                       \
        name, ns::ramps, ns::point_operator, ns::noise_values, ns::blur_row, ns::distort_row, ns::channels, \
            ns::plasma_entries                                                                              \
    }

#define GEN_TARGET
namespace gen_base {
#include "content/gen_kernels_loops.h"
}  // namespace gen_base
#undef GEN_TARGET

const GenKernels gen_kernels_baseline = GEN_TABLE(gen_base, "baseline");

#if defined(__x86_64__) || defined(__i386__)
#define GEN_TARGET __attribute__((target("avx2")))
namespace gen_avx2 {
#include "content/gen_kernels_loops.h"
}  // namespace gen_avx2
#undef GEN_TARGET

static const GenKernels avx2_kernels = GEN_TABLE(gen_avx2, "avx2");

const GenKernels* gen_kernels_best() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &avx2_kernels : &gen_kernels_baseline;
}
#else
const GenKernels* gen_kernels_best() { return &gen_kernels_baseline; }
#endif
const GenKernels* gen_kernels = gen_kernels_best();

void gen_kernels_use(const GenKernels* table) { gen_kernels = table ? table : gen_kernels_best(); }
