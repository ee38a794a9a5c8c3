// OpenGL ES 2 has no fixed-function material state; nothing calls this.
#include "render/material.h"

void material_apply_fixed(Material* material, const HandlePool* lights, const HandlePool* procedural_textures,
                          const HandlePool* variables, HandlePool* effect2ds, const HandlePool* bitmaps,
                          const HandlePool* vttextures, const HandlePool* cubemaps, uint32_t time, float yaw,
                          float pitch, const GlCaps* caps) {}
