// Placeholder: replaced when this module lands.
#include "render/render.h"

// Zero-initialized tables: null texture-coordinate arrays and noise copies, and buffer names 0.
RenderState render_state = {};
const float* render_texcoord_arrays[3] = {};
uint32_t render_texcoord_vbos[3] = {};
float* render_noise_positions = {};
float* render_noise_normals = {};
uint32_t render_noise_vbos[2] = {};
uint32_t render_frame(Demo* demo, uint32_t time, uint16_t width, uint16_t height, const ViewportRect* viewport, const GlCaps* caps, uint8_t use_glsl) { return {}; }
void render_resize_target(uint32_t width, uint32_t height, Bitmap* bitmap) {}
// Takes each pool as its own argument instead of a Demo, so it is an overload separate from the
// header's render_draw_scene; its body is empty.
void render_draw_scene(Scene* scene, HandlePool* materials, HandlePool* lights, HandlePool* procedural_textures, HandlePool* variables, HandlePool* effect2ds, HandlePool* models, HandlePool* bitmaps, HandlePool* genmeshes, HandlePool* vttextures, HandlePool* cubemaps, HandlePool* fonts, uint32_t time, float yaw, float roll, float pitch, const GlCaps* caps, uint8_t use_glsl) {}
void render_build_line_indices(Mesh* mesh) {}
// Returns null for any input rather than the list it was given.
InstanceList* render_apply_manipulator(InstanceList* list, uint8_t kind, const float* values, Mesh* mesh, uint8_t use_vbo, const Mesh* target) { return {}; }
