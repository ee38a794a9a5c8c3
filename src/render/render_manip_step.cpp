// The manipulator step: a manipulator's values at the object's time, its
// target mesh, then the manipulator itself on the instance list.
#include <cstring>

#include "content/genmesh.h"
#include "render/render_scene.h"
#include "database/variable.h"

namespace {

// How many values a kind reads, and whether it has a target mesh, by the
// object's type.
void step_shape(uint8_t kind, bool genmesh_object, uint32_t* values, bool* target) {
    switch (kind) {
        case MANIP_GRID: *values = 12, *target = false; return;
        case MANIP_ARRAY: *values = 10, *target = false; return;
        case MANIP_NOISE: *values = 3, *target = false; return;
        case MANIP_CLONE_VERTICES: *values = 12, *target = true; return;
        default:
            *values = genmesh_object ? 9 : 1;
            *target = genmesh_object;
            return;
    }
}

}  // namespace

InstanceList* render_manipulator_step(InstanceList* list, const Manipulator* manipulator, uint8_t object_type,
                                      Mesh* mesh, Demo* demo, uint32_t time, uint8_t use_vbo) {
    const HandlePool* variables = demo->variables;
    uint32_t count;
    bool has_target;
    step_shape(manipulator->type, object_type == OBJECT_GENMESH, &count, &has_target);
    float values[16];
    std::memset(values, 0, sizeof values);
    for (uint32_t j = 0; j < count; ++j) {
        bool dynamic = (manipulator->dynamic_mask[j / 8] & (0x80u >> (j % 8))) != 0;
        values[j] = variable_value(manipulator->values[j], dynamic, variables, time);
    }
    const Mesh* target = nullptr;
    if (has_target && manipulator->model != 0) {
        if (manipulator->model_type == 0) {
            target = pool_item<Mesh>(manipulator->model, demo->models);
        } else {
            if (!(render_state.flags & RENDER_WARM_UP))
                genmesh_update(manipulator->model, demo->genmeshes, variables, time);
            Genmesh* g = pool_item<Genmesh>(manipulator->model, demo->genmeshes);
            target = g ? &g->mesh : nullptr;
        }
    }
    return render_apply_manipulator(list, manipulator->type, values, mesh, use_vbo, target);
}
