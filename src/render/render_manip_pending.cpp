// Placeholder for the manipulators, which land with their own change: until
// then every manipulator passes the instances through unchanged.
#include "render/render.h"

float* render_noise_positions = nullptr;
float* render_noise_normals = nullptr;
uint32_t render_noise_vbos[2] = {};

InstanceList* render_apply_manipulator(InstanceList* list, uint8_t, const float*, Mesh*, uint8_t, const Mesh*) {
    return list;
}
