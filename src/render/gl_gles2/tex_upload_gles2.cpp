// Texture uploads on OpenGL ES 2, where the data's format must be the
// texture's internal format: the pixels are converted on the CPU into the
// internal format asked for, by desktop GL's rule. Each pixel is read as
// RGBA (luminance gives R = G = B = L; data without alpha gives A = 1), then
// the internal components are taken from it: alpha takes A, luminance R,
// luminance-alpha R and A, RGB R, G and B, RGBA all four.
#include <cstdint>
#include <cstdlib>

#include "vtgl.h"

namespace {

int components(GLenum format) {
    switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 0;
    }
}

void read_rgba(const uint8_t* p, GLenum format, uint8_t rgba[4]) {
    switch (format) {
        case GL_ALPHA: rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = p[0]; break;
        case GL_LUMINANCE: rgba[0] = rgba[1] = rgba[2] = p[0], rgba[3] = 255; break;
        case GL_LUMINANCE_ALPHA: rgba[0] = rgba[1] = rgba[2] = p[0], rgba[3] = p[1]; break;
        case GL_RGB: rgba[0] = p[0], rgba[1] = p[1], rgba[2] = p[2], rgba[3] = 255; break;
        default: rgba[0] = p[0], rgba[1] = p[1], rgba[2] = p[2], rgba[3] = p[3]; break;
    }
}

void write_internal(const uint8_t rgba[4], GLenum format, uint8_t* p) {
    switch (format) {
        case GL_ALPHA: p[0] = rgba[3]; break;
        case GL_LUMINANCE: p[0] = rgba[0]; break;
        case GL_LUMINANCE_ALPHA: p[0] = rgba[0], p[1] = rgba[3]; break;
        case GL_RGB: p[0] = rgba[0], p[1] = rgba[1], p[2] = rgba[2]; break;
        default: p[0] = rgba[0], p[1] = rgba[1], p[2] = rgba[2], p[3] = rgba[3]; break;
    }
}

// Bytes from one row's start to the next under the unpack alignment.
size_t row_stride(size_t width, int components, size_t alignment) {
    size_t bytes = width * static_cast<size_t>(components);
    return (bytes + alignment - 1) / alignment * alignment;
}

// The format the texture takes: the one asked for, or the data's own when
// no conversion leads there.
GLenum chosen_format(GLint internal_format, GLenum format) {
    GLenum want = static_cast<GLenum>(internal_format);
    return components(want) && components(format) ? want : format;
}

// The image in format `to`, its rows laid out under the current unpack
// alignment as the source's are; null when it cannot be allocated.
uint8_t* convert(const void* pixels, GLsizei width, GLsizei height, GLenum from, GLenum to) {
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    if (alignment != 1 && alignment != 2 && alignment != 8) alignment = 4;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const int cf = components(from), ct = components(to);
    const size_t in_stride = row_stride(w, cf, static_cast<size_t>(alignment));
    const size_t out_stride = row_stride(w, ct, static_cast<size_t>(alignment));
    if (out_stride != 0 && h > SIZE_MAX / out_stride) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(out_stride * h));
    if (!out) return nullptr;
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* s = in + y * in_stride;
        uint8_t* d = out + y * out_stride;
        for (size_t x = 0; x < w; ++x, s += cf, d += ct) {
            uint8_t rgba[4];
            read_rgba(s, from, rgba);
            write_internal(rgba, to, d);
        }
    }
    return out;
}

}  // namespace

void vtgl_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                       const void* pixels) {
    GLenum want = chosen_format(internal_format, format);
    if (want == format || width <= 0 || height <= 0) {
        glTexImage2D(target, level, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    uint8_t* converted = pixels ? convert(pixels, width, height, format, want) : nullptr;
    if (pixels && !converted) {
        // No memory for the copy: the data in its own format.
        glTexImage2D(target, level, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    glTexImage2D(target, level, static_cast<GLint>(want), width, height, 0, want, GL_UNSIGNED_BYTE, converted);
    std::free(converted);
}

void vtgl_tex_sub_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                           GLenum format, const void* pixels) {
    GLenum want = chosen_format(internal_format, format);
    uint8_t* converted =
        want != format && pixels && width > 0 && height > 0 ? convert(pixels, width, height, format, want) : nullptr;
    if (!converted) {
        glTexSubImage2D(target, level, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    glTexSubImage2D(target, level, 0, 0, width, height, want, GL_UNSIGNED_BYTE, converted);
    std::free(converted);
}
