// Effect2D uploads on OpenGL ES 2: no pixel buffers, every image generated
// into client memory; the texture's internal format is the data's own, as
// OpenGL ES 2 requires.
#include <cstdlib>

#include "content/effect2d.h"
#include "vtgl.h"

void effect2d_upload(Effect2D* e, const float* values, uint8_t use_pbo, uint8_t first) {
    const size_t size = static_cast<size_t>(e->width) * e->height * e->bpp / 8;
    const GLenum format = e->bpp == 24 ? GL_RGB : GL_LUMINANCE;
    // Types that write nothing upload a cleared image.
    uint8_t* image = static_cast<uint8_t*>(std::calloc(size + 1, 1));
    if (!image) return;
    effect2d_generate(e->type, e->width, e->height, e->bpp, values, &e->state_cell, image);
    glBindTexture(GL_TEXTURE_2D, e->texture);
    if (first) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), e->width, e->height, 0, format, GL_UNSIGNED_BYTE,
                     image);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, e->width, e->height, format, GL_UNSIGNED_BYTE, image);
    }
    std::free(image);
}
