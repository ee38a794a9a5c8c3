// Effect2D generators: every type at 256 and 512, one refresh per iteration
// (the generator alone; the GL upload is not part of it).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "content/effect2d.h"

namespace {

struct EffectCase {
    const char* name;
    uint8_t type;
};

const EffectCase effect_cases[] = {
    {"ramps", EFFECT2D_RAMPS},
    {"plasma", EFFECT2D_PLASMA},
    {"spread", EFFECT2D_SPREAD},
    {"swirl", EFFECT2D_SWIRL},
    {"interference", EFFECT2D_INTERFERENCE},
};

// The p0 values the checksum covers: the start, ordinary times, a large and
// a negative one.
const float check_times[] = {0.0f, 7.5f, 123.25f, 1000.5f, 40000.75f, -33.0f};

// One image per p0 of check_times at this size and depth, hashed in order.
// The spread type starts from a fresh state and advances once per value.
uint64_t reference_hash(uint8_t type, uint16_t side, uint8_t bpp) {
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * bpp / 8);
    void* cell = nullptr;
    effect2d_create_state(type, side, side, bpp, &cell);
    uint64_t h = bench_hash(nullptr, 0);
    int k = 0;
    for (float t : check_times) {
        float values[32] = {};
        values[0] = type == EFFECT2D_SPREAD ? static_cast<float>(++k) : t;
        values[1] = 0.25f * t;
        values[2] = 3.0f;
        std::fill(out.begin(), out.end(), 0);
        effect2d_generate(type, side, side, bpp, values, &cell, out.data());
        h = bench_hash(out.data(), out.size(), h);
    }
    effect2d_free_state(type, side, side, bpp, &cell);
    return h;
}

void run_effect(benchmark::State& state, const EffectCase* c, uint16_t side) {
    const std::string base = std::string("effect2d/") + c->name + "/" + std::to_string(side);
    if (!bench_check(state, base + "/rgb", reference_hash(c->type, side, 24))) return;
    if (!bench_check(state, base + "/luminance", reference_hash(c->type, side, 8))) return;
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 3);
    void* cell = nullptr;
    effect2d_create_state(c->type, side, side, 24, &cell);
    float values[32] = {};
    float t = 10.0f;
    const double reference = bench_reference_ms(side);
    for (auto _ : state) {
        // A new frame time per refresh, as in playback (the spread advances).
        values[0] = t;
        t += 1.0f;
        effect2d_generate(c->type, side, side, 24, values, &cell, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench_set_reference(state, std::min(reference, bench_reference_ms(side)));
    effect2d_free_state(c->type, side, side, 24, &cell);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * side * side);
}

}  // namespace

void bench_register_effect2d() {
    for (const EffectCase& c : effect_cases) {
        for (uint16_t side : {256, 512}) {
            const std::string name = std::string("effect2d/") + c.name + "/" + std::to_string(side);
            if (c.type == EFFECT2D_RAMPS || c.type == EFFECT2D_PLASMA)
                bench_register_dispatched(name, [&c, side](benchmark::State& state) { run_effect(state, &c, side); });
            else
                benchmark::RegisterBenchmark(name.c_str(), run_effect, &c, side)->Unit(benchmark::kMicrosecond);
            if (side == 512 && (c.type == EFFECT2D_PLASMA || c.type == EFFECT2D_SWIRL))
                bench_goal(name, 0.8, nullptr);  // 1 ms where the reference took 1.25
        }
    }
}
