// Loader test helpers: packages from description text, stepping a context to
// its end, and model blocks.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/loader/loader_internal.h"
#include "vt_test.h"

using LtEntries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A package file holding the entries, opened for reading (removed at close
// by the folder going with the test's temporary directory).
inline FILE* lt_open_package(const LtEntries& entries) {
    std::string dir = vt_test_tmpdir();
    std::string path = dir + "/p.dpk";
    if (!vt_test_write_package(path, entries)) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

// A context for a description given as text, from a package holding it as
// "demo.xmlz" and any further entries.
struct LtDemo {
    FILE* file = nullptr;
    DemoLoad load = {};
    GlCaps caps = {};

    explicit LtDemo(const std::string& xml, LtEntries more = {}, GlCaps with = {}) : caps(with) {
        more.insert(more.begin(), {"demo.xmlz", vt_test_compress_entry(xml)});
        file = lt_open_package(more);
        loader_open_entry(file, "demo.xmlz", &load);
    }
    ~LtDemo() {
        loader_free_demo(load.root, load.demo, &caps);
        if (file) std::fclose(file);
    }
    int step() { return loader_step(file, &load, &caps, 0, 0, 1); }
    // Steps until 100 (at most limit calls); the returned values in order.
    std::vector<int> run(int limit = 100000) {
        std::vector<int> out;
        while (load.section && static_cast<int>(out.size()) < limit) {
            int p = step();
            out.push_back(p);
            if (p == 100) break;
        }
        return out;
    }
    Demo* demo() const { return load.demo; }
};

template <class T>
T* lt_at(const HandlePool* pool, uint32_t position) {
    return pool_item_at<T>(position, pool);
}

// A model block: n vertices, g coordinate sets, the given indices. Float k of
// the block's float area is k + 0.5, so every array is recognisable.
inline std::vector<uint8_t> lt_model_block(uint16_t n, uint8_t g, const std::vector<uint16_t>& indices) {
    std::vector<uint8_t> b(4);
    b[0] = static_cast<uint8_t>(n);
    b[1] = static_cast<uint8_t>(n >> 8);
    b[2] = g;
    size_t floats = static_cast<size_t>(24 + 8 * g) * n / 4;
    for (size_t k = 0; k < floats; ++k) {
        float f = static_cast<float>(k) + 0.5f;
        uint8_t bytes[4];
        std::memcpy(bytes, &f, 4);
        b.insert(b.end(), bytes, bytes + 4);
    }
    for (uint16_t i : indices) {
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(i >> 8));
    }
    return b;
}

inline std::string lt_doc(const std::string& sections) {
    return "<demo enable_texture_combiners=\"1\" title=\"t\">" + sections + "</demo>";
}
