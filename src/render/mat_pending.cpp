// Placeholder: replaced when this module lands.
#include "render/mat.h"

// Zero-filled, not identity, and every function below has an empty body, so the matrices stay all
// zero and mat_reset leaves them that way.
float mat_model[16] = {};
float mat_view[16] = {};
float mat_projection[16] = {};
float mat_texture[16] = {};
float mat_manipulator[16] = {};
float mat_modelview[16] = {};
float mat_normal[9] = {};
float mat_identity[16] = {};
// mat_perspective and mat_ortho leave mat_projection at zero whatever planes they get.
void mat_perspective(float fovy, float aspect, float near_plane, float far_plane) {}
void mat_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {}
void mat_reset() {}
void mat_translate_model(float x, float y, float z) {}
void mat_translate_view(float x, float y, float z) {}
void mat_translate_manipulator(float x, float y, float z) {}
void mat_translate_texture(float x, float y, float z) {}
void mat_rotate_x(float angle, MatrixSelector which) {}
void mat_rotate_y(float angle, MatrixSelector which) {}
void mat_rotate_z(float angle, MatrixSelector which) {}
void mat_scale_model(float x, float y, float z) {}
void mat_scale_manipulator(float x, float y, float z) {}
void mat_update_modelview() {}
void mat_update_normal_matrix() {}
// Ignores which, as every function in this file ignores its arguments.
void mat_load_fixed(MatrixSelector which) {}

