// The matrix set: column-major float matrices, each changed only by
// post-multiplying an elementary transform.
#include "render/mat.h"

#include <cmath>
#include <cstring>

// Column-major 4x4 matrices: row r of column c is at index 4*c + r, so indices 12 to 14 hold the
// translation.
float mat_model[16];
float mat_view[16];
float mat_projection[16];
float mat_texture[16];
float mat_manipulator[16];
float mat_modelview[16];
float mat_normal[9];
float mat_identity[16];

static const double kPi = 3.141592653589793;

// Maps a selector to its array for the rotate functions, which do nothing when this returns null.
static float* mat_select(MatrixSelector which) {
    switch (which) {
        case MAT_MODEL: return mat_model;
        case MAT_PROJECTION: return mat_projection;
        case MAT_TEXTURE: return mat_texture;
        case MAT_VIEW: return mat_view;
        case MAT_MANIPULATOR: return mat_manipulator;
        default: return nullptr;  // the modelview and unknown codes are not rotated
    }
}

static void set_identity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Builds the projection from a vertical field of view in degrees. Example: fovy 90 gives half =
// pi/4 and f = 1; near 1 and far 100 give p[10] = -101/99 and p[14] = -200/99. Equal near and far
// planes divide by zero.
void mat_perspective(float fovy, float aspect, float near_plane, float far_plane) {
    // fovy/360 times pi is half the field of view in radians.
    float half = fovy * 0.0027777778f;
    half = static_cast<float>(static_cast<double>(half) * kPi);
    float t = tanf(half);
    float f = 1.0f / t;
    float m = 1.0f / (near_plane - far_plane);
    float* p = mat_projection;
    std::memset(p, 0, 16 * sizeof(float));
    p[0] = f / aspect;
    p[5] = f;
    p[10] = (near_plane + far_plane) * m;
    p[11] = -1.0f;
    p[14] = (2.0f * far_plane) * near_plane * m;
}

// Maps left..right and bottom..top to -1..1, and z from -near to -far to -1..1. Example: left 0,
// right 800 gives p[0] = 1/400 and p[12] = -1.
void mat_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    float a = 1.0f / (right - left);
    float b = 1.0f / (top - bottom);
    float c = 1.0f / (near_plane - far_plane);
    float* p = mat_projection;
    std::memset(p, 0, 16 * sizeof(float));
    p[0] = 2.0f * a;
    p[5] = 2.0f * b;
    p[10] = 2.0f * c;
    p[12] = -(right + left) * a;
    p[13] = -(top + bottom) * b;
    p[14] = (near_plane + far_plane) * c;
    p[15] = 1.0f;
}

// Resets identity, modelview, model, view and projection; the texture, manipulator and normal
// matrices keep their values.
void mat_reset() {
    set_identity(mat_identity);
    std::memcpy(mat_modelview, mat_identity, sizeof mat_identity);
    std::memcpy(mat_model, mat_identity, sizeof mat_identity);
    std::memcpy(mat_view, mat_identity, sizeof mat_identity);
    std::memcpy(mat_projection, mat_identity, sizeof mat_identity);
}

// Affine shortcut: row 3 is taken as (0, 0, 0, 1) and left alone.
static void translate(float* m, float x, float y, float z) {
    // Adds x, y and z times columns 0 to 2 onto column 3, which post-multiplies by a translation.
    // Example: identity then (1, 2, 3) gives m[12..14] = 1, 2, 3.
    for (int r = 0; r < 3; ++r) m[12 + r] = ((m[8 + r] * z + m[12 + r]) + m[4 + r] * y) + m[r] * x;
}

void mat_translate_model(float x, float y, float z) { translate(mat_model, x, y, z); }
void mat_translate_view(float x, float y, float z) { translate(mat_view, x, y, z); }
void mat_translate_manipulator(float x, float y, float z) { translate(mat_manipulator, x, y, z); }
void mat_translate_texture(float x, float y, float z) { translate(mat_texture, x, y, z); }

// Degrees times 1/180 times pi, the product taken in double then narrowed; 90 gives pi/2.
static float to_radians(float degrees) {
    float r = degrees * 0.0055555557f;
    return static_cast<float>(static_cast<double>(r) * kPi);
}

// Column a' = c*a + s*b, column b' = c*b - s*a.
static void rotate_columns(float* m, int a, int b, float s, float c) {
    for (int r = 0; r < 4; ++r) {
        float va = m[4 * a + r];
        float vb = m[4 * b + r];
        m[4 * a + r] = c * va + s * vb;
        m[4 * b + r] = c * vb - s * va;
    }
}

void mat_rotate_x(float angle, MatrixSelector which) {
    float* m = mat_select(which);
    if (!m) return;
    float rad = to_radians(angle);
    rotate_columns(m, 1, 2, sinf(rad), cosf(rad));
}

void mat_rotate_y(float angle, MatrixSelector which) {
    float* m = mat_select(which);
    if (!m) return;
    float rad = to_radians(angle);
    float s = sinf(rad), c = cosf(rad);
    // Same update as rotate_columns(m, 2, 0, s, c), written out.
    for (int r = 0; r < 4; ++r) {
        float v0 = m[r];
        float v2 = m[8 + r];
        m[r] = c * v0 - s * v2;
        m[8 + r] = s * v0 + c * v2;
    }
}

void mat_rotate_z(float angle, MatrixSelector which) {
    float* m = mat_select(which);
    if (!m) return;
    float rad = to_radians(angle);
    // Example: identity rotated by 90 makes column 0 (0, 1, 0, 0) and column 1 (-1, 0, 0, 0), up
    // to cos rounding, so x maps onto y.
    rotate_columns(m, 0, 1, sinf(rad), cosf(rad));
}

// Scales columns 0 to 2, post-multiplying by a scale; the translation column is untouched.
static void scale(float* m, float x, float y, float z) {
    for (int r = 0; r < 4; ++r) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

void mat_scale_model(float x, float y, float z) { scale(mat_model, x, y, z); }
void mat_scale_manipulator(float x, float y, float z) { scale(mat_manipulator, x, y, z); }

// Sets mat_modelview = mat_view * mat_model; call it after either changes and before
// mat_update_normal_matrix, which reads the result.
void mat_update_modelview() {
    const float* v = mat_view;
    const float* m = mat_model;
    for (int j = 0; j < 4; ++j) {
        for (int r = 0; r < 4; ++r) {
            mat_modelview[4 * j + r] =
                ((v[r] * m[4 * j] + v[4 + r] * m[4 * j + 1]) + v[8 + r] * m[4 * j + 2]) + v[12 + r] * m[4 * j + 3];
        }
    }
}

void mat_update_normal_matrix() {
    const float* mv = mat_modelview;
    float a = mv[0], b = mv[1], c = mv[2];
    float d = mv[4], e = mv[5], f = mv[6];
    float g = mv[8], h = mv[9], l = mv[10];
    // Determinant of the upper-left 3x3 by cofactor expansion; a zero determinant makes k infinite
    // and the normal matrix non-finite.
    float det = (a * (e * l - f * h) + d * (c * h - b * l)) + g * (b * f - c * e);
    float k = 1.0f / det;
    float* n = mat_normal;
    // Each entry is a cofactor over det, so n, read column-major, is the inverse-transpose of the
    // upper-left 3x3.
    n[0] = (e * l - f * h) * k;
    n[1] = (f * g - d * l) * k;
    n[2] = (d * h - e * g) * k;
    n[3] = (c * h - b * l) * k;
    n[4] = (a * l - c * g) * k;
    n[5] = (b * g - a * h) * k;
    n[6] = (b * f - c * e) * k;
    n[7] = (c * d - a * f) * k;
    n[8] = (a * e - b * d) * k;
}
