// Graphics start-up: the cosine table, the GL API's texture-format table
// and the blend tiles.
#include "content/texgen.h"
#include "database/cosine.h"
#include "render/gfx.h"
#include "vtgl.h"

void gfx_init() {
    cosine_build_table();
    for (int i = 0; i < 8; ++i) gfx_texture_formats[i] = vtgl_texture_formats[i];
    texgen_create_blend_tiles();
}
