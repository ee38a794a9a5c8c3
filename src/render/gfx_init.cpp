// Graphics start-up: the cosine table, the texture-format table of the
// desktop programs and the blend tiles.
#include "content/texgen.h"
#include "render/gfx.h"
#include "vtgl.h"

void gfx_init() {
    gfx_build_cos_table();
    gfx_texture_formats[0] = GL_RGB;
    gfx_texture_formats[1] = GL_RGBA;
    gfx_texture_formats[2] = GL_LUMINANCE;
    gfx_texture_formats[3] = GL_LUMINANCE_ALPHA;
    gfx_texture_formats[4] = GL_COMPRESSED_RGB;
    gfx_texture_formats[5] = GL_COMPRESSED_RGBA;
    gfx_texture_formats[6] = GL_COMPRESSED_LUMINANCE;
    gfx_texture_formats[7] = GL_COMPRESSED_LUMINANCE_ALPHA;
    texgen_create_blend_tiles();
}
