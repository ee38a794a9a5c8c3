// Placeholder: replaced when this module lands.
#include "render/material.h"

// Empty body taking each pool, the materials pool included, as its own argument.
void material_apply_glsl(Material* material, const HandlePool* lights, const HandlePool* procedural_textures, const HandlePool* variables, HandlePool* effect2ds, const HandlePool* bitmaps, const HandlePool* vttextures, const HandlePool* cubemaps, const HandlePool* materials, uint32_t time, float yaw, float pitch, const GlCaps* caps) {}
// Returns null for any material, so no program reads as in use.
const GlslProgram* material_program_in_use(const Material* material, const HandlePool* materials) { return {}; }
