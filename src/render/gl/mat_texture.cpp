// Texture helpers: the CPU mipmap chain, power-of-two sides and the nearest
// resize.
#include <cstdlib>
#include <cstring>

#include "render/mat.h"
#include "render/mat_mip.h"
#include "vtgl.h"

// Halves a side, rounding down, and never below 1: 5 gives 2, 1 gives 1.
uint32_t mat_mip_side(uint32_t side) { return side > 1 ? side / 2 : 1; }

// One row of the box filter: each byte the mean (rounded down) of the four
// bytes of its channel in a 2 x 2 block; N bytes per pixel.
template <size_t N>
static void mip_row(const uint8_t* row0, const uint8_t* row1, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        // Output pixel x reads source pixels 2x and 2x + 1 of both rows; channel bytes 10, 20, 30
        // and 41 sum to 101, giving 25.
        const size_t o = 2 * static_cast<size_t>(x) * N;
        for (size_t ch = 0; ch < N; ++ch) {
            const unsigned sum = row0[o + ch] + row0[o + N + ch] + row1[o + ch] + row1[o + N + ch];
            dst[x * N + ch] = static_cast<uint8_t>(sum >> 2);
        }
    }
}

uint8_t* mat_mip_next(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t bpp, uint32_t* new_width,
                      uint32_t* new_height) {
    // Null for no pixels, an empty side, bytes per pixel outside 1..4, or 1 x 1, which ends a
    // chain; otherwise the caller owns and frees the new level.
    if (!pixels || width == 0 || height == 0 || bpp < 1 || bpp > 4) return nullptr;
    if (width == 1 && height == 1) return nullptr;  // the last level
    uint32_t w = mat_mip_side(width);
    // Odd sides drop their last row or column: 5 x 5 gives 2 x 2 from the top-left 4 x 4.
    uint32_t h = mat_mip_side(height);
    size_t n = static_cast<size_t>(bpp);
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * n));
    if (!out) return nullptr;
    if (w == 1) {
        // A one-pixel-wide column pairs consecutive rows; a wider level pairs
        // the first two pixels of each of its first h rows.
        for (uint32_t i = 0; i < h; ++i) {
            size_t a = width == 1 ? 2 * static_cast<size_t>(i) : static_cast<size_t>(i) * width;
            const uint8_t* p0 = pixels + a * n;
            const uint8_t* p1 = p0 + n;
            // Pairs are averaged and rounded down: 3 and 4 give 3.
            for (size_t ch = 0; ch < n; ++ch) out[i * n + ch] = static_cast<uint8_t>((p0[ch] + p1[ch]) >> 1);
        }
    } else if (h == 1) {
        // A level one row tall averages neighbouring pairs of its first row: 8 x 1 gives 4 x 1.
        for (uint32_t i = 0; i < w; ++i) {
            const uint8_t* p0 = pixels + 2 * static_cast<size_t>(i) * n;
            const uint8_t* p1 = p0 + n;
            for (size_t ch = 0; ch < n; ++ch) out[i * n + ch] = static_cast<uint8_t>((p0[ch] + p1[ch]) >> 1);
        }
    } else {
        size_t stride = static_cast<size_t>(width) * n;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row0 = pixels + 2 * static_cast<size_t>(y) * stride;
            const uint8_t* row1 = row0 + stride;
            uint8_t* dst = out + static_cast<size_t>(y) * w * n;
            // Specialised per pixel size; bpp is already checked to be 1..4, so default means 4.
            switch (n) {
                case 1: mip_row<1>(row0, row1, dst, w); break;
                case 2: mip_row<2>(row0, row1, dst, w); break;
                case 3: mip_row<3>(row0, row1, dst, w); break;
                default: mip_row<4>(row0, row1, dst, w); break;
            }
        }
    }
    *new_width = w;
    *new_height = h;
    return out;
}

int32_t mat_mip_alignment(uint32_t width, uint32_t height, bool power_of_two) {
    // Rows of other sides are packed at any byte count: read them bytewise.
    if (!power_of_two) return 1;
    // With power-of-two sides, a side of 1 gives 1, a side of 2 gives the smaller side, and sides
    // of 4 and up give 4: 2 x 8 gives 2, 8 x 8 gives 4.
    if (width == 1 || height == 1) return 1;
    if (width < 4 || height < 4) return static_cast<int32_t>(width < height ? width : height);
    return 4;
}

static bool is_power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t mat_pixel_format(int32_t components) {
    switch (components) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        // Any count other than 1..3, including 0, gives GL_RGBA.
        default: return GL_RGBA;
    }
}

void mat_upload_mipmaps(uint32_t width, uint32_t height, const uint8_t* pixels, int32_t components,
                        int32_t internal_format) {
    // Invalid input uploads nothing but still restores the alignment below.
    if (pixels && width != 0 && height != 0 && components >= 1 && components <= 4) {
        bool pot = is_power_of_two(width) && is_power_of_two(height);
        GLenum format = mat_pixel_format(components);
        // Each level is made from the one before; level 0 is read in place.
        const uint8_t* source = pixels;
        uint8_t* level_pixels = nullptr;
        uint32_t w = width, h = height;
        GLint level = 0;
        // Only levels from 1 down to 1 x 1 are uploaded; level 0 is only read. An 8 x 2 image
        // gives levels 1, 2 and 3 at 4 x 1, 2 x 1 and 1 x 1.
        while (w > 1 || h > 1) {
            uint32_t nw = 0, nh = 0;
            uint8_t* next = mat_mip_next(source, w, h, components, &nw, &nh);
            // The previous level is freed only after the next one is made from it.
            std::free(level_pixels);
            level_pixels = next;
            source = next;
            // A failed allocation stops the chain, keeping the levels uploaded so far.
            if (!next) break;
            w = nw;
            h = nh;
            ++level;
            glPixelStorei(GL_UNPACK_ALIGNMENT, mat_mip_alignment(w, h, pot));
            vtgl_tex_image_2d(GL_TEXTURE_2D, level, internal_format, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                              format, level_pixels);
        }
        std::free(level_pixels);
    }
    // Back to GL's default of 4 for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

uint32_t mat_pot_size(uint32_t size, uint32_t cap) {
    // The size is clamped to cap, then rounded down to a power of two from 32 to 4096, with
    // anything below 64 giving 32: 300 gives 256, 20 gives 32 and 5000 gives 4096.
    uint32_t m = size < cap ? size : cap;
    if (m < 64) return 32;
    if (m < 128) return 64;
    if (m < 256) return 128;
    if (m < 512) return 256;
    if (m < 1024) return 512;
    if (m < 2048) return 1024;
    if (m < 4096) return 2048;
    return 4096;
}

uint8_t* mat_resize_nearest(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t components,
                            uint32_t new_width, uint32_t new_height) {
    size_t n = components;
    size_t size = static_cast<size_t>(new_width) * new_height * n;
    // At least one zeroed byte is allocated, so a zero target size still returns a buffer; invalid
    // input returns it zeroed, for the caller to free.
    uint8_t* out = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!out || new_width == 0 || new_height == 0 || !pixels || width == 0 || height == 0) return out;
    // Source step per output pixel: width 4 to 8 gives 0.5, so x = 5 reads source column 2.
    float sx_step = static_cast<float>(width) * (1.0f / static_cast<float>(new_width));
    float sy_step = static_cast<float>(height) * (1.0f / static_cast<float>(new_height));
    for (uint32_t y = 0; y < new_height; ++y) {
        uint32_t sy = static_cast<uint32_t>(static_cast<float>(y) * sy_step);
        // The clamps keep float rounding of the step from reading past the last row or column.
        if (sy >= height) sy = height - 1;
        for (uint32_t x = 0; x < new_width; ++x) {
            uint32_t sx = static_cast<uint32_t>(static_cast<float>(x) * sx_step);
            if (sx >= width) sx = width - 1;
            std::memcpy(out + (static_cast<size_t>(y) * new_width + x) * n,
                        pixels + (static_cast<size_t>(sy) * width + sx) * n, n);
        }
    }
    return out;
}
