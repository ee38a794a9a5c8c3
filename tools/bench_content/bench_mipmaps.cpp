// The mipmap box filter: the whole CPU chain of a 256 x 256 image (what an
// output node or a mipmapped bitmap computes before its uploads).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "content/texgen.h"
#include "render/mat_mip.h"

namespace {

// The levels below a side x side image, hashed in order when asked.
uint64_t mip_chain(const std::vector<uint8_t>& image, uint32_t side, int32_t bpp, bool hash) {
    uint64_t h = bench_hash(nullptr, 0);
    uint8_t* level = static_cast<uint8_t*>(std::malloc(image.size()));
    std::memcpy(level, image.data(), image.size());
    uint32_t w = side, hgt = side;
    while (level && (w > 1 || hgt > 1)) {
        uint32_t nw = 0, nh = 0;
        uint8_t* next = mat_mip_next(level, w, hgt, bpp, &nw, &nh);
        std::free(level);
        level = next;
        if (!next) break;
        w = nw;
        hgt = nh;
        if (hash) h = bench_hash(level, static_cast<size_t>(w) * hgt * static_cast<size_t>(bpp), h);
    }
    std::free(level);
    return h;
}

void run_mips(benchmark::State& state, int32_t bpp) {
    const uint32_t side = 256;
    std::vector<uint8_t> image(static_cast<size_t>(side) * side * static_cast<size_t>(bpp));
    uint32_t s = 12345;
    for (uint8_t& b : image) b = static_cast<uint8_t>(texgen_lcg_next(&s) * 256.0f);
    if (!bench_check(state, "mipmaps/" + std::to_string(bpp), mip_chain(image, side, bpp, true))) return;
    for (auto _ : state) benchmark::DoNotOptimize(mip_chain(image, side, bpp, false));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * side * side);
}

}  // namespace

void bench_register_mipmaps() {
    for (int32_t bpp : {1, 3, 4})
        benchmark::RegisterBenchmark(("mipmaps/" + std::to_string(bpp)).c_str(), run_mips, bpp)
            ->Unit(benchmark::kMicrosecond);
}
