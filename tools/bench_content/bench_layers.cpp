// Layer generators: every type at 256 x 256, over a few parameter sets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "content/texgen.h"

namespace {

// N is the side of each generated image: 256 * 256 = 65,536 pixels.
const int N = 256;

// One benchmark case: the suffix after "layer/", a Layer type, and parameters copied in order into
// Layer::params.
struct LayerCase {
    const char* name;
    int32_t type;
    std::vector<float> params;
};

// The vector is static so that each &c handed to the registered benchmarks stays valid for the
// whole run.
const std::vector<LayerCase>& layer_cases() {
    static const std::vector<LayerCase> cases = {
        {"solid", LAYER_SOLID, {1.0f, 0.5f, 0.0f}},
        {"solid/wrapping", LAYER_SOLID, {1.3f, -0.2f, 0.7f}},
        {"sine", LAYER_SINE, {0.9f, 0.5f, 0.2f, 3.0f, 2.0f}},
        {"sine/fraction", LAYER_SINE, {1.0f, 1.0f, 1.0f, 2.5f, 1.7f}},
        {"radial", LAYER_RADIAL, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 64.0f}},
        {"radial/scaled", LAYER_RADIAL, {0.2f, 0.8f, 0.4f, 0.9f, 0.1f, 0.5f, 2.3f, 20.0f}},
        {"cells/level1", LAYER_CELLS, {0.3f, 0.9f, 1.0f, 1.0f, 42.0f, 0.6f}},
        {"cells/level3", LAYER_CELLS, {1.0f, 0.8f, 0.5f, 3.0f, 7.0f, 0.5f}},
        {"cells/level5", LAYER_CELLS, {1.0f, 1.0f, 1.0f, 5.0f, 99.0f, 0.45f}},
        {"cells/level7", LAYER_CELLS, {0.6f, 0.7f, 0.8f, 7.0f, 0.0f, 0.5f}},
        {"bricks", LAYER_BRICKS, {0.8f, 0.3f, 0.2f, 0.9f, 0.9f, 0.9f, 4.0f, 8.0f, 2.0f, 2.0f, 16.0f}},
        {"bricks/odd", LAYER_BRICKS, {0.7f, 0.2f, 0.1f, 0.5f, 0.5f, 0.4f, 7.0f, 11.0f, 1.0f, 3.0f, -10.0f}},
        {"noise", LAYER_NOISE, {1.0f, 1.0f, 1.0f, 0.0f}},
        {"noise/seeded", LAYER_NOISE, {0.5f, 1.0f, 0.25f, 77.0f}},
    };
    return cases;
}

void run_layer(benchmark::State& state, const LayerCase* c) {
    // The buffer starts as 0xA5 rather than 0, so any byte the generator leaves unwritten goes
    // into the checksum with that value.
    std::vector<uint8_t> pixels(static_cast<size_t>(N) * N * 3, 0xA5);
    Layer layer;
    // The Layer is zeroed so any parameter not listed is 0; "solid", for example, sets only three.
    std::memset(&layer, 0, sizeof layer);
    layer.type = c->type;
    for (size_t i = 0; i < c->params.size(); ++i) layer.params[i] = c->params[i];
    layer.pixels = pixels.data();
    // The first output is hashed and checked, and the timed loop then regenerates the same Layer
    // into the same buffer.
    texgen_generate_layer(&layer, N);
    if (!bench_check(state, std::string("layer/") + c->name, bench_hash(pixels.data(), pixels.size()))) return;
    const double reference = bench_reference_ms(N);
    for (auto _ : state) {
        texgen_generate_layer(&layer, N);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // The smaller of the two reference timings is kept, so a slowdown during either one does not
    // inflate ref_ms.
    bench_set_reference(state, std::min(reference, bench_reference_ms(N)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * N * N);
}

}  // namespace

void bench_register_layers() {
    for (const LayerCase& c : layer_cases()) {
        const std::string name = std::string("layer/") + c.name;
        // These two types are also timed as "/baseline" through bench_register_dispatched; the
        // other types get one plain registration.
        if (c.type == LAYER_NOISE || c.type == LAYER_RADIAL)  // their loops or conversions are kernels
            bench_register_dispatched(name, [&c](benchmark::State& state) { run_layer(state, &c); });
        else
            benchmark::RegisterBenchmark(name.c_str(), run_layer, &c)->Unit(benchmark::kMicrosecond);
        bench_goal(name, 2.1, nullptr);  // 100 Mpixel/s where the reference took 0.31 ms
    }
}
