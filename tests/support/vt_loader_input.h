// Turns one fuzz input into a demo package held in memory, and loads it.
// Shared by the loader fuzzer and the test that replays its corpus.
//
// Input: description text, then a NUL, then a model block. The package holds
// "demo.xmlz" (the text compressed, or with a leading '!' the rest of the
// text as raw entry bytes), "m" (the block compressed) and "raw" (the block
// as it is), so descriptions can name both a sound and a broken model entry.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/loader/loader_internal.h"
#include "render/gfx.h"
#include "vt_package.h"

// An entry compressed at zlib's default level, as the stored seeds were
// first loaded (what the budget counts of an entry is its stored size).
inline std::vector<uint8_t> vt_loader_compress(const uint8_t* data, size_t size) {
    return vt_test_compress_entry(data, size, 6);
}

inline std::vector<uint8_t> vt_loader_input_package(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t text_size = nul ? static_cast<size_t>(nul - data) : size;
    const uint8_t* block = nul ? nul + 1 : data + size;
    size_t block_size = static_cast<size_t>(data + size - block);
    std::vector<uint8_t> demo;
    if (text_size > 0 && data[0] == '!')
        demo.assign(data + 1, data + text_size);
    else
        demo = vt_loader_compress(data, text_size);
    VtEntries entries;
    if (!demo.empty()) entries.push_back({"demo.xmlz", demo});
    entries.push_back({"m", vt_loader_compress(block, block_size)});
    if (block_size > 0) entries.push_back({"raw", std::vector<uint8_t>(block, block + block_size)});
    return vt_test_package(entries);
}

// The memory budget an input loads within: the player's 256 MiB for most,
// and for one in four a small one (16 KiB to 2 MiB) taken from the input's
// hash, so that records refused over the budget are reached too.
inline uint64_t vt_loader_input_budget(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    if ((h >> 24) % 4 != 0) return 256ull << 20;
    return (16ull << 10) << ((h >> 16) % 8);
}

// Loads the input's description to the end on the GLSL path (use_glsl) or
// the texture-combiner path, and releases it. Returns the number of steps
// taken.
inline int vt_loader_run_input(const uint8_t* data, size_t size, const GlCaps* caps, uint8_t use_glsl = 1) {
    std::vector<uint8_t> package = vt_loader_input_package(data, size);
    FILE* file = fmemopen(package.data(), package.size(), "rb");
    if (!file) return 0;
    // The player builds its tables (texture formats, cosines, blend tiles)
    // before it loads; built once, kept for the process.
    gfx_init();
    // Within a budget, as the player loads, so no input makes it hold more.
    Budget budget = {vt_loader_input_budget(data, size), 0, 0};
    DemoLoad load = {};
    load.budget = &budget;
    loader_open_entry(file, "demo.xmlz", &load);
    int steps = 0;
    while (load.section && steps <= load.node_total + 1) {
        ++steps;
        if (loader_step(file, &load, caps, use_glsl, 0, 1) == 100) break;
    }
    loader_free_demo(load.root, load.demo, caps);
    std::fclose(file);
    return steps;
}
