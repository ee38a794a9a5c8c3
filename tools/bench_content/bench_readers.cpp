// The model and image readers over the sample package's entries: a model
// node read without GL buffers (entry, inflate, layout check) and the images
// read and decoded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "database/demo.h"
#include "database/dpk.h"
#include "database/loader_internal.h"
#include "database/xml.h"

namespace {

const char* const model_names[] = {"knot", "torus", "sphere", "ground", "cube"};
const char* const image_names[] = {"nebula.png", "marble.png", "checker.png", "sky_yp.png", "glyph00.png"};

FILE* open_sample(benchmark::State& state) {
    const std::string path = bench_sample_path();
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) state.SkipWithError("no sample package (set VT_SAMPLE_DPK)");
    return f;
}

// Reads one Model node naming `name` into a fresh demo; the block's checksum
// chained into h when asked.
uint64_t read_model(FILE* f, XmlNode* doc, uint64_t h, bool hash) {
    DemoLoad load = {};
    load.demo = demo_create();
    load.node = doc ? doc->first_child : nullptr;
    GlCaps caps = {};
    loader_read_model(&load, f, &caps);
    Mesh* m = pool_item_at<Mesh>(1, load.demo->models);
    if (m && hash) {
        const size_t v = m->vertex_count;
        h = bench_hash(&m->vertex_count, sizeof m->vertex_count, h);
        if (m->positions) h = bench_hash(m->positions, 12 * v, h);
        if (m->normals) h = bench_hash(m->normals, 12 * v, h);
        if (m->uv1) h = bench_hash(m->uv1, 8 * v, h);
        if (m->indices) h = bench_hash(m->indices, 2 * static_cast<size_t>(m->index_count), h);
    }
    if (m) std::free(m->mesh_data);
    demo_destroy(load.demo);
    return h;
}

void run_model(benchmark::State& state, const char* name) {
    FILE* f = open_sample(state);
    if (!f) return;
    const std::string text = std::string("<Model filename=\"") + name + "\"/>";
    XmlNode* doc = xml_parse(text.c_str());
    const uint64_t h = read_model(f, doc, bench_hash(nullptr, 0), true);
    if (bench_check(state, std::string("reader/model/") + name, h)) {
        for (auto _ : state) benchmark::DoNotOptimize(read_model(f, doc, 0, false));
    }
    xml_free(doc);
    std::fclose(f);
}

void run_image(benchmark::State& state, const char* name) {
    FILE* f = open_sample(state);
    if (!f) return;
    LoadedImage img = loader_load_image(f, name);
    uint64_t h = bench_hash(&img.width, sizeof img.width);
    h = bench_hash(&img.height, sizeof img.height, h);
    h = bench_hash(&img.components, sizeof img.components, h);
    if (img.pixels) h = bench_hash(img.pixels, static_cast<size_t>(img.width) * img.height * img.components, h);
    std::free(img.pixels);
    if (bench_check(state, std::string("reader/image/") + name, h)) {
        for (auto _ : state) {
            LoadedImage i = loader_load_image(f, name);
            benchmark::DoNotOptimize(i.pixels);
            std::free(i.pixels);
        }
    }
    std::fclose(f);
}

}  // namespace

void bench_register_readers() {
    for (const char* name : model_names)
        benchmark::RegisterBenchmark((std::string("reader/model/") + name).c_str(), run_model, name)
            ->Unit(benchmark::kMicrosecond);
    for (const char* name : image_names)
        benchmark::RegisterBenchmark((std::string("reader/image/") + name).c_str(), run_image, name)
            ->Unit(benchmark::kMicrosecond);
}
