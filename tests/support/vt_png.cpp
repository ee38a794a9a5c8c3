// PNG files of the tests (stb_image from the program's library, stb's
// writer from vt_stb_write.cpp).
#include "vt_png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>

#include "vt_test.h"

namespace {

// Write callback for stbi_write_png_to_func: each chunk stb hands over is appended to the vector
// passed as context.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

VtPng vt_png_load(const std::string& path) {
    VtPng png;
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    if (bytes.empty()) return png;
    int c = 0;
    // Asking for 3 components makes stb convert grey or RGBA files to RGB; c only receives the
    // file's own count.
    uint8_t* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &png.w, &png.h, &c, 3);
    if (!px) return png;
    png.rgb.assign(px, px + static_cast<size_t>(png.w) * png.h * 3);
    stbi_image_free(px);
    return png;
}

std::vector<uint8_t> vt_png_solid(int side, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    std::vector<uint8_t> out;
    // The stride is side × 3 bytes, because the rows are packed RGB.
    stbi_write_png_to_func(append, &out, side, side, 3, pixels.data(), side * 3);
    return out;
}

double vt_png_differing(const VtPng& a, const VtPng& b, int tolerance) {
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i])) > tolerance) ++off;
    return static_cast<double>(off) / a.rgb.size();
}
