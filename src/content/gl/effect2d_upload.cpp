// Effect2D uploads: an image generated straight into a mapped pixel buffer
// where the GL API has them, or into client memory when there is none or it
// cannot be mapped.
#include <cstdlib>
#include <cstring>

#include "content/effect2d.h"
#include "render/gfx.h"
#include "runtime/base/log.h"
#include "vtgl.h"

namespace {

void upload(const Effect2D* e, GLenum format, const void* pixels, uint8_t first) {
    const GLint internal = static_cast<GLint>(gfx_texture_format(e->texture_format));
    glBindTexture(GL_TEXTURE_2D, e->texture);
    if (first) {
        vtgl_tex_image_2d(GL_TEXTURE_2D, 0, internal, e->width, e->height, format, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        vtgl_tex_sub_image_2d(GL_TEXTURE_2D, 0, internal, e->width, e->height, format, pixels);
    }
}

}  // namespace

void effect2d_upload(Effect2D* e, const float* values, uint8_t use_pbo, uint8_t first) {
    const size_t size = static_cast<size_t>(e->width) * e->height * e->bpp / 8;
    const GLenum format = e->bpp == 24 ? GL_RGB : GL_LUMINANCE;

    if (vtgl_pixel_buffers && use_pbo == 1) {
        if (first) glGenBuffers(1, &e->pbo);
        uint8_t* mapped = static_cast<uint8_t*>(vtgl_pixel_buffer_map(e->pbo, static_cast<GLsizeiptr>(size)));
        if (mapped) {
            // Types that write nothing upload a cleared image.
            std::memset(mapped, 0, size);
            effect2d_generate(e->type, e->width, e->height, e->bpp, values, &e->state_cell, mapped);
            vtgl_pixel_buffer_unmap();
            upload(e, format, nullptr, first);
            vtgl_pixel_buffer_unbind();
            return;
        }
        if (first) log_printf("Effect2D %s: pixel buffer cannot be mapped.", e->name);
        vtgl_pixel_buffer_unbind();
    }
    uint8_t* image = static_cast<uint8_t*>(std::calloc(size + 1, 1));
    if (!image) return;
    effect2d_generate(e->type, e->width, e->height, e->bpp, values, &e->state_cell, image);
    upload(e, format, image, first);
    std::free(image);
}
