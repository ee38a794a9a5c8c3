// OpenGL ES 2 has no fixed-function matrices: the matrix set reaches the
// shaders only as uniforms.
#include "render/mat.h"

void mat_load_fixed(MatrixSelector which) { (void)which; }
