// The default GL state of a run: viewport, scissor, depth, blending and,
// where the GL API has them, the hints and the fixed-function path's
// shading and colour material.
#include "render/gfx.h"
#include "render/mat.h"
#include "vtgl.h"

void gfx_default_state(uint8_t use_fbo, uint8_t use_glsl, const ViewportRect* viewport) {
    vtgl_default_hints();
    if (use_fbo) fbo_create();
    mat_reset();
    glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
    glScissor(viewport->x, viewport->y, viewport->width, viewport->height);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    if (!use_glsl) vtgl_default_fixed_state();
}
