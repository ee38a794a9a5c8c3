// Placeholder: replaced when this module lands.
#include "render/render.h"

// Three entries, each null at start; nothing in this file writes them.
const float* render_texcoord_arrays[3] = {};
// Three buffer names, each 0, the name GL keeps for no buffer.
uint32_t render_texcoord_vbos[3] = {};
// Draws nothing: every argument is ignored.
void render_draw_scene(Scene* scene, HandlePool* materials, HandlePool* lights, HandlePool* procedural_textures, HandlePool* variables, HandlePool* effect2ds, HandlePool* models, HandlePool* bitmaps, HandlePool* genmeshes, HandlePool* vttextures, HandlePool* cubemaps, HandlePool* fonts, uint32_t time, float yaw, float roll, float pitch, const GlCaps* caps, uint8_t use_glsl) {}
// Leaves the mesh as it is.
void render_build_line_indices(Mesh* mesh) {}

