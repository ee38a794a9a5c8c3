// The matrix set handed to the fixed-function pipeline.
#include "render/mat.h"
#include "vtgl.h"

// Loads the chosen shared matrix into GL's matching fixed-function stack and always leaves
// GL_MODELVIEW as the current mode, so later matrix calls need not reselect it; any other selector
// changes nothing.
void mat_load_fixed(MatrixSelector which) {
    switch (which) {
        case MAT_PROJECTION:
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(mat_projection);
            glMatrixMode(GL_MODELVIEW);
            break;
        case MAT_TEXTURE:
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(mat_texture);
            glMatrixMode(GL_MODELVIEW);
            break;
        case MAT_MODELVIEW:
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(mat_modelview);
            break;
        default: break;
    }
}
