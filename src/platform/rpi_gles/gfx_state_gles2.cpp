// The default GL state of a run on OpenGL ES 2: viewport, scissor, depth and
// blending; there is no fixed-function part.
#include "render/gfx.h"
#include "render/mat.h"
#include "vtgl.h"

void gfx_default_state(uint8_t use_fbo, uint8_t use_glsl, const ViewportRect* viewport) {
    if (use_fbo) fbo_create();
    mat_reset();
    glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
    glScissor(viewport->x, viewport->y, viewport->width, viewport->height);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
}
