// The default GL state of a run: viewport, scissor, depth, blending and,
// on the fixed-function path, shading and colour material.
#include "render/gfx.h"
#include "render/mat.h"
#include "vtgl.h"

void gfx_default_state(uint8_t use_fbo, uint8_t use_glsl, const ViewportRect* viewport) {
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
    if (use_fbo) fbo_create();
    mat_reset();
    glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
    glScissor(viewport->x, viewport->y, viewport->width, viewport->height);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    if (!use_glsl) {
        static const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glShadeModel(GL_SMOOTH);
        glEnable(GL_COLOR_MATERIAL);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    }
}
