// Manipulators: each turns an object's instance list into a new one (grid,
// row, clones on a mesh's vertices, a push along the mesh centre), or
// ripples temporary copies of the object's mesh (noise).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/genmesh.h"
#include "database/budget.h"
#include "database/cosine.h"
#include "render/mat.h"
#include "render/render_scene.h"
#include "runtime/base/log.h"
#include "vtgl.h"

// Rippled copy of a mesh's positions, made by the first noise manipulator of an object's draw.
// Each later noise ripples the copy again. The draw code reads it in place of the mesh's own
// positions while it is non-null, and release_noise_copies frees it after that object's draw.
float* render_noise_positions = nullptr;
// Normals of the rippled copy, zero-filled when allocated and then smoothed over the rippled
// positions on every noise call.
float* render_noise_normals = nullptr;
// Buffer names for the copy's positions [0] and normals [1]. They are made only when use_vbo is 1
// and stay 0 otherwise.
uint32_t render_noise_vbos[2] = {};

namespace {

// Radians to steps of the cosine table (4096 / 2 pi).
const double NOISE_STEPS_PER_RADIAN = 651.8986469;

// A count from a description value: truncated toward zero; below 1 (or not
// a number) is 0, and a huge value saturates instead of overflowing.
uint32_t value_count(float v) {
    // The negated test sends NaN as well as values below 1 to 0. For example, 2.9 gives 2 and 0.5
    // gives 0.
    if (!(v >= 1.0f)) return 0;
    // 2^31 and above cannot pass through int32_t, so they saturate to 2147483647.
    if (v >= 2147483648.0f) return 2147483647u;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// count * factor, or 0 when the product passes the instance cap (the list
// is then empty).
uint32_t capped_product(uint32_t count, uint32_t factor) {
    // The product is taken in 64 bits so two 32-bit counts cannot wrap before the cap test.
    uint64_t total = static_cast<uint64_t>(count) * factor;
    // A 0 fed into a further capped_product stays 0, so one stage past the cap empties a whole
    // chain.
    return total > RENDER_MAX_INSTANCES ? 0 : static_cast<uint32_t>(total);
}

// A new list of count instances (items left unset) in budget; an items
// array that cannot be had gives an empty list.
InstanceList* new_list(uint32_t count, Budget* budget) {
    // Only a failed header allocation returns null. Every other failure returns a list with count
    // 0, which the caller still frees.
    InstanceList* list = static_cast<InstanceList*>(std::malloc(sizeof(InstanceList)));
    if (!list) return nullptr;
    list->items = nullptr;
    list->count = 0;
    list->counted = 0;
    list->budget = budget;
    // A zero count takes nothing from the budget and leaves items null.
    if (count == 0) return list;
    // Past the budget the list is empty: the object is not drawn.
    const uint64_t bytes = static_cast<uint64_t>(count) * 9 * sizeof(float);
    if (!budget_take(budget, bytes)) {
        log_printf("Instances: over the memory budget, object not drawn.");
        return list;
    }
    // The bytes are counted before the malloc. If the malloc fails they stay counted with count 0,
    // and freeing the list gives them back.
    list->counted = bytes;
    list->items = static_cast<float*>(std::malloc(static_cast<size_t>(count) * 9 * sizeof(float)));
    if (list->items) list->count = count;
    return list;
}

// The copy keeps the source's count and budget, and data is copied only when the new list got its
// items.
InstanceList* copy_list(const InstanceList* list) {
    InstanceList* out = new_list(list->count, list->budget);
    if (out && out->count) std::memcpy(out->items, list->items, static_cast<size_t>(out->count) * 9 * sizeof(float));
    return out;
}

// v[0..2] are the repeat counts on three axes. v[3..5], v[6..8] and v[9..11] are the steps for
// position, rotation and scale. For example, nx 2, ny 3, nz 1 from one instance gives 6 instances.
InstanceList* grid(const InstanceList* list, const float* v) {
    const uint32_t nx = value_count(v[0]), ny = value_count(v[1]), nz = value_count(v[2]);
    const uint32_t total = capped_product(capped_product(capped_product(list->count, nx), ny), nz);
    InstanceList* out = new_list(total, list->budget);
    if (!out || out->count == 0) return out;
    float* o = out->items;
    // Output order is grouped per source instance, with c varying fastest, then b, then a.
    for (uint32_t s = 0; s < list->count; ++s) {
        const float* src = &list->items[9 * static_cast<size_t>(s)];
        for (uint32_t a = 0; a < nx; ++a) {
            for (uint32_t b = 0; b < ny; ++b) {
                for (uint32_t c = 0; c < nz; ++c) {
                    const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c);
                    // Index a steps components 0, 3 and 6, index b steps 1, 4 and 7, and index c
                    // steps 2, 5 and 8. For example, v[3] = 2 at a = 2 moves x by 4.
                    o[0] = src[0] + v[3] * fa;
                    o[1] = src[1] + v[4] * fb;
                    o[2] = src[2] + v[5] * fc;
                    o[3] = src[3] + v[6] * fa;
                    o[4] = src[4] + v[7] * fb;
                    o[5] = src[5] + v[8] * fc;
                    o[6] = src[6] + v[9] * fa;
                    o[7] = src[7] + v[10] * fb;
                    o[8] = src[8] + v[11] * fc;
                    o += 9;
                }
            }
        }
    }
    return out;
}

// v[0] is the copy count and v[1..9] the per-copy step for the nine components. Copy 0 repeats the
// source unchanged.
InstanceList* row(const InstanceList* list, const float* v) {
    const uint32_t n = value_count(v[0]);
    InstanceList* out = new_list(capped_product(list->count, n), list->budget);
    if (!out || out->count == 0) return out;
    float* o = out->items;
    for (uint32_t s = 0; s < list->count; ++s) {
        const float* src = &list->items[9 * static_cast<size_t>(s)];
        for (uint32_t j = 0; j < n; ++j) {
            const float fj = static_cast<float>(j);
            for (int k = 0; k < 9; ++k) o[k] = src[k] + v[k + 1] * fj;
            o += 9;
        }
    }
    return out;
}

// One coordinate moved by amplitude * cos(frequency * x + phase), the angle
// quantised to the cosine table.
float ripple(float x, float frequency, float phase, float amplitude) {
    // cosine_at takes table steps. The caller has already scaled frequency and phase into steps.
    return x + amplitude * cosine_at(frequency * x + phase);
}

// v[0] is the phase and v[2] the frequency, both turned into table steps, and v[1] is the
// amplitude. Every x, y and z coordinate moves by a function of its own value.
void noise(const float* v, const Mesh* mesh, uint8_t use_vbo) {
    if (!mesh || !mesh->positions || mesh->vertex_count == 0) return;
    const size_t floats = static_cast<size_t>(mesh->vertex_count) * 3;
    // Only the first call allocates and copies the mesh, so several noise manipulators on one
    // object compound their ripples.
    if (!render_noise_positions) {
        render_noise_positions = static_cast<float*>(std::malloc(floats * sizeof(float)));
        render_noise_normals = static_cast<float*>(std::calloc(floats, sizeof(float)));
        // If either allocation fails, both pointers stay null and drawing falls back to the mesh's
        // own arrays.
        if (!render_noise_positions || !render_noise_normals) {
            std::free(render_noise_positions);
            std::free(render_noise_normals);
            render_noise_positions = nullptr;
            render_noise_normals = nullptr;
            return;
        }
        std::memcpy(render_noise_positions, mesh->positions, floats * sizeof(float));
        if (use_vbo == 1) {
            glGenBuffers(1, &render_noise_vbos[0]);
            glGenBuffers(1, &render_noise_vbos[1]);
        }
    }
    // The scaling is done in double before narrowing to float.
    const float phase = static_cast<float>(static_cast<double>(v[0]) * NOISE_STEPS_PER_RADIAN);
    const float frequency = static_cast<float>(static_cast<double>(v[2]) * NOISE_STEPS_PER_RADIAN);
    const float amplitude = v[1];
    for (size_t i = 0; i < floats; ++i)
        render_noise_positions[i] = ripple(render_noise_positions[i], frequency, phase, amplitude);

    // A zeroed Mesh that borrows the copies and the source's indices, so the smoothing works on
    // the rippled positions and the copy's normals.
    Mesh view;
    std::memset(&view, 0, sizeof view);
    view.positions = render_noise_positions;
    view.normals = render_noise_normals;
    view.vertex_count = mesh->vertex_count;
    view.indices = mesh->indices;
    view.index_count = mesh->index_count;
    genmesh_smooth_normals(&view);

    // Both buffers are uploaded again on every call, because the copy changes each time.
    if (use_vbo == 1) {
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(floats * sizeof(float));
        glBindBuffer(GL_ARRAY_BUFFER, render_noise_vbos[0]);
        glBufferData(GL_ARRAY_BUFFER, bytes, render_noise_positions, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, render_noise_vbos[1]);
        glBufferData(GL_ARRAY_BUFFER, bytes, render_noise_normals, GL_STATIC_DRAW);
    }
}

// target is the mesh whose vertices carry the clones. Without a target the list passes through as
// a copy.
InstanceList* clone_vertices(const InstanceList* list, const float* v, const Mesh* target) {
    if (!target) return copy_list(list);
    // The matrix translates by v[0..2], rotates by v[3..5] and scales by v[6..8], and it is then
    // applied to the target's vertex positions.
    std::memcpy(mat_manipulator, mat_identity, sizeof mat_manipulator);
    mat_translate_manipulator(v[0], v[1], v[2]);
    mat_rotate_x(v[3], MAT_MANIPULATOR);
    mat_rotate_y(v[4], MAT_MANIPULATOR);
    mat_rotate_z(v[5], MAT_MANIPULATOR);
    mat_scale_manipulator(v[6], v[7], v[8]);
    // A target without positions gives 0 vertices and so an empty list.
    const uint32_t vertices = target->positions ? target->vertex_count : 0;
    InstanceList* out = new_list(capped_product(list->count, vertices), list->budget);
    if (!out || out->count == 0) return out;
    float* points = genmesh_transform_points(target->positions, vertices, mat_manipulator);
    // The items are freed but counted is kept, so the budget is given back when the list is freed.
    if (!points) {
        std::free(out->items);
        out->items = nullptr;
        out->count = 0;
        return out;
    }
    float* o = out->items;
    for (uint32_t s = 0; s < list->count; ++s) {
        const float* src = &list->items[9 * static_cast<size_t>(s)];
        for (uint32_t k = 0; k < vertices; ++k) {
            const float* p = &points[3 * static_cast<size_t>(k)];
            const float fk = static_cast<float>(k);
            // A clone's position is its transformed vertex plus the source instance's position.
            o[0] = p[0] + src[0];
            o[1] = p[1] + src[1];
            o[2] = p[2] + src[2];
            // The rotation adds v[3..5] and k times v[9..11]. For example, v[9] = 10 turns clone k
            // = 3 a further 30 about x. Scale stays the source's.
            o[3] = src[3] + v[3] + fk * v[9];
            o[4] = src[4] + v[4] + fk * v[10];
            o[5] = src[5] + v[5] + fk * v[11];
            o[6] = src[6];
            o[7] = src[7];
            o[8] = src[8];
            o += 9;
        }
    }
    std::free(points);
    return out;
}

// The mean of the mesh's vertices, computed at the first push and kept.
const float* mesh_centroid(Mesh* mesh) {
    // The centroid is computed once and cached on the mesh, and every later push reuses it.
    if (mesh->centroid) return mesh->centroid;
    float* c = static_cast<float*>(std::malloc(3 * sizeof(float)));
    if (!c) return nullptr;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    const float* p = mesh->positions;
    const uint32_t n = p ? mesh->vertex_count : 0;
    for (uint32_t i = 0; i < n; ++i) {
        sx += p[3 * i];
        sy += p[3 * i + 1];
        sz += p[3 * i + 2];
    }
    const float inv = 1.0f / static_cast<float>(mesh->vertex_count);
    c[0] = sx * inv;
    c[1] = sy * inv;
    c[2] = sz * inv;
    mesh->centroid = c;
    return c;
}

// Each instance's position moves by centroid times v[0], while rotation and scale are kept. For
// example, centroid (1,0,2) with v[0] = 0.5 adds (0.5,0,1).
InstanceList* push(const InstanceList* list, const float* v, Mesh* mesh) {
    InstanceList* out = copy_list(list);
    if (!out || !mesh) return out;
    const float* c = mesh_centroid(mesh);
    if (!c) return out;
    for (uint32_t i = 0; i < out->count; ++i) {
        float* o = &out->items[9 * static_cast<size_t>(i)];
        o[0] = o[0] + c[0] * v[0];
        o[1] = o[1] + c[1] * v[0];
        o[2] = o[2] + c[2] * v[0];
    }
    return out;
}

}  // namespace

// Takes ownership of list: a non-null list is always freed, and only the returned list may be used
// afterwards. Unknown kinds return a copy.
InstanceList* render_apply_manipulator(InstanceList* list, uint8_t kind, const float* values, Mesh* mesh,
                                       uint8_t use_vbo, const Mesh* target) {
    if (!list) return nullptr;
    // A list claiming instances without items is treated as empty, so no manipulator reads null
    // items.
    if (list->count && !list->items) list->count = 0;
    InstanceList* out;
    switch (kind) {
        case MANIP_GRID: out = grid(list, values); break;
        case MANIP_ARRAY: out = row(list, values); break;
        // Noise leaves the instances as they are and changes only the shared mesh copies.
        case MANIP_NOISE:
            noise(values, mesh, use_vbo);
            out = copy_list(list);
            break;
        case MANIP_CLONE_VERTICES: out = clone_vertices(list, values, target); break;
        case MANIP_PUSH: out = push(list, values, mesh); break;
        default: out = copy_list(list); break;
    }
    render_free_instance_list(list);
    return out;
}
