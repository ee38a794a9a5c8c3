// Graphics start-up on OpenGL ES 2: the cosine table, the texture-format
// table (the four plain formats twice: there are no compressed ones) and
// the blend tiles.
#include "content/texgen.h"
#include "render/gfx.h"
#include "vtgl.h"

void gfx_init() {
    gfx_build_cos_table();
    static const uint32_t plain[4] = {GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA};
    for (int i = 0; i < 8; ++i) gfx_texture_formats[i] = plain[i % 4];
    texgen_create_blend_tiles();
}
