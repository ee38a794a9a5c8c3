// The model and image readers over the sample package's entries: a model
// node read without GL buffers (entry, inflate, layout check) and the images
// read and decoded; and whole packages of many entries loaded through the
// loader, whose time grows with their size.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../vtpack/vtpack_entry.h"
#include "bench_support.h"
#include "database/budget.h"
#include "database/demo.h"
#include "database/dpk.h"
#include "database/loader/loader.h"
#include "database/loader/loader_internal.h"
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

// A package of `entries` entries, d.dpk, written by the product's writer in
// a folder of its own, which becomes the working folder: the two
// descriptions and small models "m0", "m1", ..., of which the main demo
// names every `every`th (at most a pool's worth); with `filler`, the models
// not named are one byte each.
struct Directory {
    std::string folder;
    uint32_t models_named = 0;
};

std::vector<uint8_t> compressed(const std::string& bytes) {
    std::vector<uint8_t> out;
    vtpack_compress_entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out);
    return out;
}

// A triangle: 3 vertices, one coordinate set, indices 0 1 2; model k's first
// coordinate is k, so every entry differs.
std::string model_block(uint32_t k) {
    std::string b = {3, 0, 1, 0};
    for (int f = 0; f < 24; ++f) {
        const float v = f == 0 ? static_cast<float>(k) : static_cast<float>(f);
        b.append(reinterpret_cast<const char*>(&v), 4);
    }
    b.append("\0\0\1\0\2\0", 6);
    return b;
}

// Entry `name` listed and written as e/name; false when it cannot be.
bool put_entry(DpkList* list, const std::string& name, const std::vector<uint8_t>& bytes) {
    dpk_list_add(list, name.c_str(), "e/");
    FILE* f = std::fopen(("e/" + name).c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return f && std::fclose(f) == 0 && written;
}

bool make_directory(Directory* d, uint32_t entries, uint32_t every = 25, bool filler = false) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_directory.XXXXXX";
    if (!mkdtemp(&folder[0])) return false;
    d->folder = folder;
    if (chdir(folder.c_str()) != 0 || mkdir("e", 0700) != 0) return false;
    DpkList* list = dpk_list_create();
    bool ok = list != nullptr;
    std::string demo = "<Demo title=\"d\"><Resources>";
    for (uint32_t k = 0; ok && k + 2 < entries; ++k) {
        const std::string name = "m" + std::to_string(k);
        const bool named = k % every == 0 && d->models_named < POOL_CAPACITY;
        ok = put_entry(list, name, filler && !named ? std::vector<uint8_t>{1} : compressed(model_block(k)));
        if (named) {
            demo += "<Model filename=\"" + name + "\"/>";
            ++d->models_named;
        }
    }
    demo += "</Resources></Demo>";
    ok = ok && put_entry(list, "loading.xmlz", compressed("<Demo title=\"l\"><Resources/></Demo>"));
    ok = ok && put_entry(list, "demo.xmlz", compressed(demo)) && dpk_write(list, "d.dpk") == 0;
    for (uint32_t k = 0; list && k < list->count; ++k) std::remove((std::string("e/") + list->items[k].name).c_str());
    dpk_list_free(list);
    return rmdir("e") == 0 && ok;
}

void remove_directory(const Directory& d) {
    std::remove((d.folder + "/d.dpk").c_str());
    rmdir((d.folder + "/e").c_str());
    rmdir(d.folder.c_str());
}

// Each package is written once, at its first use (a benchmark runs many
// times), and removed by bench_remove_directories.
struct MadeDirectory {
    uint32_t entries, every;
    bool filler;
    Directory directory;
    bool made;
};
std::vector<MadeDirectory> made_directories;

// The package's folder as the working folder, old holding the one before;
// null (the working folder as it was) when the package cannot be written.
const Directory* enter_directory(std::string* old, uint32_t entries, uint32_t every = 25, bool filler = false) {
    char here[4096];
    if (!getcwd(here, sizeof here)) return nullptr;
    *old = here;
    for (const MadeDirectory& m : made_directories)
        if (m.entries == entries && m.every == every && m.filler == filler)
            return m.made && chdir(m.directory.folder.c_str()) == 0 ? &m.directory : nullptr;
    made_directories.push_back({entries, every, filler, {}, false});
    MadeDirectory& m = made_directories.back();
    m.made = make_directory(&m.directory, entries, every, filler);
    if (!m.made && chdir(here) != 0) return nullptr;
    return m.made ? &m.directory : nullptr;
}

// Opens, loads and closes the package of the working folder as the player
// does (no GL: the models keep their data in memory); the models' first
// coordinates chained into h.
uint64_t load_directory(uint64_t h, bool hash) {
    GlCaps caps = {};
    Package package = {};
    if (loader_open(&package, 0, 0, 1) != 0) {
        loader_close(&package, &caps);
        return 0;
    }
    while (loader_step_loading_screen(&package, &caps) <= 99) {}
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, &caps) <= 99) {}
    loader_finish_demo(&package);
    const Demo* demo = loader_demo(&package);
    for (uint32_t p = 1; hash && demo && p <= demo->models->count; ++p) {
        const Mesh* m = pool_item_at<Mesh>(p, demo->models);
        h = bench_hash(&m->vertex_count, sizeof m->vertex_count, h);
        if (m->positions) h = bench_hash(m->positions, 4, h);
    }
    loader_close(&package, &caps);
    return h;
}

void run_directory(benchmark::State& state, uint32_t entries) {
    std::string old;
    const Directory* d = enter_directory(&old, entries);
    if (!d) {
        state.SkipWithError("cannot write the package");
        return;
    }
    const uint64_t h = load_directory(bench_hash(&d->models_named, sizeof d->models_named), true);
    if (bench_check(state, "reader/directory/" + std::to_string(entries), h)) {
        for (auto _ : state) benchmark::DoNotOptimize(load_directory(0, false));
    }
    if (chdir(old.c_str()) != 0) state.SkipWithError("cannot go back to the working folder");
}

// 1,000 Model nodes looked up in a package of 300,000 entries, loaded within
// a budget of `mib` MiB.
void run_lookups(benchmark::State& state, uint64_t mib) {
    std::string old;
    const Directory* d = enter_directory(&old, 300000, 300, true);
    if (!d) {
        state.SkipWithError("cannot write the package");
        return;
    }
    budget_set_limit(mib << 20);
    // Both budgets load the same models.
    const uint64_t h = load_directory(bench_hash(&d->models_named, sizeof d->models_named), true);
    if (bench_check(state, "reader/lookups/" + std::to_string(mib) + "MiB", h)) {
        for (auto _ : state) benchmark::DoNotOptimize(load_directory(0, false));
    }
    budget_set_limit(0);
    if (chdir(old.c_str()) != 0) state.SkipWithError("cannot go back to the working folder");
}

}  // namespace

void bench_remove_directories() {
    for (const MadeDirectory& m : made_directories)
        if (!m.directory.folder.empty()) remove_directory(m.directory);
    made_directories.clear();
}

void bench_register_readers() {
    for (const char* name : model_names)
        benchmark::RegisterBenchmark((std::string("reader/model/") + name).c_str(), run_model, name)
            ->Unit(benchmark::kMicrosecond);
    for (const char* name : image_names)
        benchmark::RegisterBenchmark((std::string("reader/image/") + name).c_str(), run_image, name)
            ->Unit(benchmark::kMicrosecond);
}

void bench_register_directory() {
    for (uint32_t entries : {10000u, 100000u})
        benchmark::RegisterBenchmark((std::string("reader/directory/") + std::to_string(entries)).c_str(),
                                     run_directory, entries)
            ->Unit(benchmark::kMillisecond);
    // Ten times the entries (and the models named): about ten times the
    // time; a lookup that walks the directory would make it a hundred.
    bench_ratio("reader/directory/100000", "reader/directory/10000", 20.0,
                "a package of 100,000 entries / one of 10,000, loaded");
    // The same lookups within a budget too small for an index of the whole
    // directory: no slower (a walk of the directory for each lookup made
    // it 55 to 83 times slower).
    for (uint64_t mib : {8u, 64u})
        benchmark::RegisterBenchmark((std::string("reader/lookups/") + std::to_string(mib) + "MiB").c_str(),
                                     run_lookups, mib)
            ->Unit(benchmark::kMillisecond);
    bench_ratio("reader/lookups/8MiB", "reader/lookups/64MiB", 2.0,
                "1,000 lookups on 300,000 entries, a budget of 8 MiB / one of 64 MiB");
}
