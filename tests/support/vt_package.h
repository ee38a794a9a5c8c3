// Demo packages made byte by byte, independently of the project's writer:
// compressed entries and the package around them. Header-only, so that the
// fuzzers, which link no test support, make their packages with it too.
// Kept apart from dpk_write: it catches a fault the product's writer and reader share.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using VtEntries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A compressed entry: 32-bit little-endian inflated length, then zlib at
// the given level.
inline std::vector<uint8_t> vt_test_compress_entry(const uint8_t* data, size_t size, int level = 9) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> out(4 + bound);
    const uint32_t length = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(length >> (8 * i));
    if (compress2(out.data() + 4, &bound, data, static_cast<uLong>(size), level) != Z_OK) return {};
    out.resize(4 + bound);
    return out;
}
inline std::vector<uint8_t> vt_test_compress_entry(const std::vector<uint8_t>& bytes) {
    return vt_test_compress_entry(bytes.data(), bytes.size());
}
inline std::vector<uint8_t> vt_test_compress_entry(const std::string& text) {
    return vt_test_compress_entry(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The package layout: magic, 40-byte directory entries (32-byte name, start
// and end offsets big-endian), a zero terminator entry, then the data.
inline std::vector<uint8_t> vt_test_package(const VtEntries& entries) {
    std::vector<uint8_t> out = {0x44, 0x50, 0x01};
    size_t offset = 3 + 40 * (entries.size() + 1);
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (const auto& e : entries) {
        uint8_t name[32] = {};
        std::memcpy(name, e.first.data(), e.first.size() < 32 ? e.first.size() : 32);
        out.insert(out.end(), name, name + 32);
        be32(static_cast<uint32_t>(offset));
        be32(static_cast<uint32_t>(offset + e.second.size() - 1));
        offset += e.second.size();
    }
    out.insert(out.end(), 40, 0);
    for (const auto& e : entries) out.insert(out.end(), e.second.begin(), e.second.end());
    return out;
}
