// PNG files of the tests: read back as RGB, a solid square written, and how
// much two images differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VtPng {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// The file as 8-bit RGB; empty (0 x 0) when it cannot be read or decoded.
VtPng vt_png_load(const std::string& path);
// A side x side PNG of one colour.
std::vector<uint8_t> vt_png_solid(int side, uint8_t r, uint8_t g, uint8_t b);
// Share of the channel values of two images that differ by more than
// tolerance; 1 when their sizes differ or a is empty.
double vt_png_differing(const VtPng& a, const VtPng& b, int tolerance);
