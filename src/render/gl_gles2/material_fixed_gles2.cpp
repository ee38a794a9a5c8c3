// OpenGL ES 2 has no fixed-function material state; nothing calls this.
#include "render/material.h"

void material_apply_fixed(Material* material, Demo* demo, uint32_t time, float yaw, float pitch, const GlCaps* caps) {}
