// A procedural texture's output node uploaded into its texture.
#include "content/texgen.h"
#include "render/gfx.h"
#include "render/mat.h"
#include "vtgl.h"

// Binds the node's texture and uploads its pixels as a 256 x 256 RGB image at level 0.
void texgen_upload_output(const ProceduralTexture* x) {
    enum : uint32_t { SIDE = 256 };
    const GLint format = static_cast<GLint>(gfx_texture_format(x->texture_format));
    glBindTexture(GL_TEXTURE_2D, x->texture);
    vtgl_tex_image_2d(GL_TEXTURE_2D, 0, format, SIDE, SIDE, GL_RGB, x->pixels);
    // Mipmap levels come from the same three-channel pixels only when texture_filter is 2.
    if (x->texture_filter == 2) mat_upload_mipmaps(SIDE, SIDE, x->pixels, 3, format);
}
