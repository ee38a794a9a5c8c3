// The matrix set: global column-major float matrices changed only by
// post-multiplying elementary transforms; and the texture helpers.
#pragma once
#include <cstdint>

extern float mat_model[16];
extern float mat_view[16];
extern float mat_projection[16];
extern float mat_texture[16];
extern float mat_manipulator[16];
extern float mat_modelview[16];
extern float mat_normal[9];
extern float mat_identity[16];

typedef uint8_t MatrixSelector;
enum : uint8_t {
    MAT_MODEL = 0,
    MAT_PROJECTION = 1,
    MAT_TEXTURE = 2,
    MAT_VIEW = 3,
    MAT_MODELVIEW = 4,
    MAT_MANIPULATOR = 5,
};

void mat_perspective(float fovy, float aspect, float near_plane, float far_plane);
void mat_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane);
void mat_reset();
void mat_translate_model(float x, float y, float z);
void mat_translate_view(float x, float y, float z);
void mat_translate_manipulator(float x, float y, float z);
void mat_translate_texture(float x, float y, float z);
void mat_rotate_x(float angle, MatrixSelector which);
void mat_rotate_y(float angle, MatrixSelector which);
void mat_rotate_z(float angle, MatrixSelector which);
void mat_scale_model(float x, float y, float z);
void mat_scale_manipulator(float x, float y, float z);
void mat_update_modelview();
void mat_update_normal_matrix();
void mat_load_fixed(MatrixSelector which);

// Texture helpers.
// The GL pixel format of 1 to 4 components (luminance, luminance and alpha,
// RGB, RGBA; RGBA for any other count).
uint32_t mat_pixel_format(int32_t components);
void mat_upload_mipmaps(uint32_t width, uint32_t height, const uint8_t* pixels, int32_t components,
                        int32_t internal_format);
uint32_t mat_pot_size(uint32_t size, uint32_t cap);
uint8_t* mat_resize_nearest(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t components,
                            uint32_t new_width, uint32_t new_height);
