// Placeholder: replaced when this module lands.
#include "render/material.h"

// Takes each pool as its own argument instead of a Demo, so it is an overload separate from the
// header's declaration; its body is empty and out is not written.
void material_resolve_textures(const Material* material, const HandlePool* procedural_textures, const HandlePool* variables, HandlePool* effect2ds, const HandlePool* bitmaps, const HandlePool* vttextures, const HandlePool* cubemaps, uint32_t time, uint8_t use_pbo, ResolvedTextures* out) {}
void material_setup_multipass(Material* material, const GlCaps* caps) {}
// Leaves material->multipass as it is; none of these functions allocates or frees a plan.
void material_ensure_multipass(Material* material) {}
void material_set_single_pass(Material* material) {}
void material_free_multipass(Material* material) {}
void material_apply_fixed(Material* material, const HandlePool* lights, const HandlePool* procedural_textures, const HandlePool* variables, HandlePool* effect2ds, const HandlePool* bitmaps, const HandlePool* vttextures, const HandlePool* cubemaps, uint32_t time, float yaw, float pitch, const GlCaps* caps) {}

