// Effect2D uploads on OpenGL ES 2: no pixel buffers, every image generated
// into client memory and converted into the texture's format.
#include <cstdlib>

#include "content/effect2d.h"
#include "render/gfx.h"
#include "vtgl.h"

void effect2d_upload(Effect2D* e, const float* values, uint8_t use_pbo, uint8_t first) {
    const size_t size = static_cast<size_t>(e->width) * e->height * e->bpp / 8;
    const GLenum format = e->bpp == 24 ? GL_RGB : GL_LUMINANCE;
    // Types that write nothing upload a cleared image.
    uint8_t* image = static_cast<uint8_t*>(std::calloc(size + 1, 1));
    if (!image) return;
    effect2d_generate(e->type, e->width, e->height, e->bpp, values, &e->state_cell, image);
    const GLint internal = static_cast<GLint>(gfx_texture_format(e->texture_format));
    glBindTexture(GL_TEXTURE_2D, e->texture);
    if (first) {
        vtgl_tex_image_2d(GL_TEXTURE_2D, 0, internal, e->width, e->height, format, image);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        vtgl_tex_sub_image_2d(GL_TEXTURE_2D, 0, internal, e->width, e->height, format, image);
    }
    std::free(image);
}
