// Genmesh generators: water, wave, spiral, cone and the block tunnel,
// created at load, rebuilt on every draw and freed with the demo.
#include "content/genmesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/tunnel.h"
#include "database/pool.h"
#include "database/cosine.h"
#include "database/variable.h"
#include "runtime/base/numeric.h"

// The parameter counts of the spiral, cone and tunnel in that order, indexed by type minus
// GENMESH_SPIRAL; the generators read values[0..1], values[0..2] and values[0..3] respectively.
const int32_t genmesh_param_counts[3] = {2, 3, 4};

namespace {

const float kTableSteps = 651.8986469f;  // radians to cosine-table steps
const float kGridStep = 0.033333335f;    // 1/30
// 29 x 29 grid squares, two triangles each, three indices per triangle: 841 * 6 = 5046.
const uint32_t kGridIndices = 5046;
// With n capped here, vertex_count = n + 1 is at most 65535 and every fan index fits uint16_t.
const int32_t kMaxConeSides = 65534;  // n + 1 vertices must fit 16 bits

template <class T>
T* alloc_zero(size_t count) {
    // A zero count still asks for one element, so a null result means the allocation failed rather
    // than an empty request.
    return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

// Frees the five vertex and index arrays and nulls them, so a second call or a later free does
// nothing more; line_indices, centroid and the counts are left to the caller.
void release_arrays(Mesh* mesh) {
    std::free(mesh->positions);
    std::free(mesh->indices);
    std::free(mesh->uv1);
    std::free(mesh->uv2);
    std::free(mesh->normals);
    mesh->positions = nullptr;
    mesh->indices = nullptr;
    mesh->uv1 = nullptr;
    mesh->uv2 = nullptr;
    mesh->normals = nullptr;
}

void drop_line_indices(Mesh* mesh) {
    std::free(mesh->line_indices);
    mesh->line_indices = nullptr;
}

// The 30 x 30 grid shared by the water and the wave.
bool make_grid(Mesh* mesh) {
    mesh->positions = alloc_zero<float>(3 * GENMESH_GRID_CELLS);
    mesh->uv1 = alloc_zero<float>(2 * GENMESH_GRID_CELLS);
    mesh->uv2 = alloc_zero<float>(2 * GENMESH_GRID_CELLS);
    mesh->normals = alloc_zero<float>(3 * GENMESH_GRID_CELLS);
    mesh->indices = alloc_zero<uint16_t>(kGridIndices);
    // All five arrays or none: on any failed allocation the rest are freed and false is returned,
    // leaving the mesh empty.
    if (!mesh->positions || !mesh->uv1 || !mesh->uv2 || !mesh->normals || !mesh->indices) {
        release_arrays(mesh);
        return false;
    }
    for (uint32_t i = 0; i < GENMESH_GRID; ++i) {
        for (uint32_t k = 0; k < GENMESH_GRID; ++k) {
            // Vertex (i, k) sits at n = 30 * i + k with x = i, z = k and height 0; the generators
            // only rewrite y, at positions[3 * n + 1].
            const uint32_t n = GENMESH_GRID * i + k;
            mesh->positions[3 * n] = static_cast<float>(i);
            mesh->positions[3 * n + 1] = 0.0f;
            mesh->positions[3 * n + 2] = static_cast<float>(k);
            // uv1 and uv2 get the same coordinates, from 0 to 29/30 along each axis.
            const float u = static_cast<float>(i) * kGridStep;
            const float v = static_cast<float>(k) * kGridStep;
            mesh->uv1[2 * n] = u;
            mesh->uv1[2 * n + 1] = v;
            mesh->uv2[2 * n] = u;
            mesh->uv2[2 * n + 1] = v;
        }
    }
    uint16_t* first = mesh->indices;
    // The first triangle of every square fills the first half of the indices (2523 of them), and
    // the second triangle fills the second half.
    uint16_t* second = mesh->indices + kGridIndices / 2;
    for (uint32_t i = 0; i + 1 < GENMESH_GRID; ++i) {
        for (uint32_t k = 0; k + 1 < GENMESH_GRID; ++k) {
            // n is the square's corner (i, k); n + 1 is (i, k + 1), n + 30 is (i + 1, k) and n +
            // 31 is (i + 1, k + 1), so n = 0 gives triangles 0, 1, 31 and 0, 31, 30.
            const uint16_t n = static_cast<uint16_t>(GENMESH_GRID * i + k);
            *first++ = n;
            *first++ = static_cast<uint16_t>(n + 1);
            *first++ = static_cast<uint16_t>(n + 31);
            *second++ = n;
            *second++ = static_cast<uint16_t>(n + 31);
            *second++ = static_cast<uint16_t>(n + 30);
        }
    }
    mesh->uv_sets = 2;
    mesh->vertex_count = GENMESH_GRID_CELLS;
    mesh->index_count = kGridIndices;
    return true;
}

// Accepts null and partly built states: alloc_zero leaves any unset buffer pointer null, and
// freeing null does nothing.
void free_water(GenmeshWater* w) {
    if (!w) return;
    std::free(w->oldest);
    std::free(w->previous);
    std::free(w->newest);
    std::free(w);
}

// On any failure nothing is stored, so *state_cell stays null (genmesh_create cleared it) and
// generate_water returns early; the three height fields start at zero.
void create_water(void** state_cell, Mesh* mesh) {
    GenmeshWater* w = alloc_zero<GenmeshWater>(1);
    if (w) {
        w->oldest = alloc_zero<int32_t>(GENMESH_GRID_CELLS);
        w->previous = alloc_zero<int32_t>(GENMESH_GRID_CELLS);
        w->newest = alloc_zero<int32_t>(GENMESH_GRID_CELLS);
        if (!w->oldest || !w->previous || !w->newest) {
            free_water(w);
            w = nullptr;
        }
    }
    if (!w || !make_grid(mesh)) {
        free_water(w);
        return;
    }
    *state_cell = w;
}

void create_wave(void** state_cell, Mesh* mesh) {
    GenmeshWave* w = alloc_zero<GenmeshWave>(1);
    if (!w) return;
    // Set to -1 so the first generate_wave rebuilds, unless p0 lies within 0.01 of -1.
    w->phase = -1.0f;
    if (!make_grid(mesh)) {
        std::free(w);
        return;
    }
    *state_cell = w;
}

// A fan of 255 triangles around vertex 0, which stays at the origin; generate_spiral places
// vertices 1 to 255, and the mesh has no texture coordinates.
void create_spiral(Mesh* mesh) {
    mesh->positions = alloc_zero<float>(3 * 256);
    mesh->normals = alloc_zero<float>(3 * 256);
    mesh->indices = alloc_zero<uint16_t>(765);
    if (!mesh->positions || !mesh->normals || !mesh->indices) {
        release_arrays(mesh);
        return;
    }
    uint16_t* idx = mesh->indices;
    // Triangles (0, j, j + 1) for j = 1..254, then (0, 255, 1) closes the fan: 255 * 3 = 765
    // indices.
    for (uint16_t j = 1; j <= 254; ++j) {
        *idx++ = 0;
        *idx++ = j;
        *idx++ = static_cast<uint16_t>(j + 1);
    }
    *idx++ = 0;
    *idx++ = 255;
    *idx++ = 1;
    mesh->uv_sets = 0;
    mesh->vertex_count = 256;
    mesh->index_count = 765;
}

// One integer step of the ripple simulation, then four drops.
void water_step(GenmeshWater* w) {
    // The roles rotate: oldest takes a copy of previous, then previous and newest swap pointers,
    // so newest holds the field one step older than the new previous and is overwritten below.
    std::memcpy(w->oldest, w->previous, GENMESH_GRID_CELLS * sizeof(int32_t));
    int32_t* was_previous = w->previous;
    w->previous = w->newest;
    w->newest = was_previous;
    const int32_t* p = w->previous;
    int32_t* nw = w->newest;
    // n = 30..869 covers rows 1 to 28, so n - 30 and n + 30 stay inside the 900 cells; at the row
    // ends, n - 1 and n + 1 reach into the neighbouring row, and those columns are zeroed
    // afterwards.
    for (uint32_t n = 30; n <= 869; ++n) {
        // Half the four-neighbour sum minus the older value at the cell, then v >> 5 is taken
        // away; only the top is clamped, with any value of 5 or more becoming 4.
        int32_t v = ((p[n - 1] + p[n + 1] + p[n - 30] + p[n + 30]) >> 1) - nw[n];
        v = v - (v >> 5);
        nw[n] = v >= 5 ? 4 : v;
    }
    for (uint32_t r = 0; r < GENMESH_GRID; ++r) {
        nw[GENMESH_GRID * r] = 0;
        nw[GENMESH_GRID * r + 29] = 0;
    }
    static const int32_t kDrops[4] = {-6, -5, -6, -5};
    for (int32_t depth : kDrops) {
        // Four cells picked with rand() take the depths -6, -5, -6, -5 in previous; u = 1 would
        // give 900, hence the clamp to 899.
        const float u = static_cast<float>(rand()) / static_cast<float>(RAND_MAX);
        int32_t at = numeric_float_to_int(900.0f * u);
        if (at > 899) at = 899;
        if (at < 0) at = 0;
        w->previous[at] = depth;
    }
}

void generate_water(const float* values, GenmeshWater* w, Mesh* mesh) {
    if (!w || !mesh->positions) return;
    const float t = values[0];
    // A jump of two or more steps either way resets step to t without simulating, so seeking does
    // not run the simulation over the skipped range.
    const float up2 = static_cast<float>(static_cast<int64_t>(w->step) + 2);
    const float down2 = static_cast<float>(static_cast<int64_t>(w->step) - 2);
    if (t >= up2 || t <= down2) w->step = numeric_float_to_int(t);
    // Otherwise at most one step runs per call: with step 5, t = 6.3 runs one step and sets step
    // from 6.3, while t = 9 only resets step.
    if (t >= static_cast<float>(static_cast<int64_t>(w->step) + 1)) {
        water_step(w);
        w->step = numeric_float_to_int(t);
    }
    // f is how far t lies from step, folded back below 1 when t has fallen below step by more than
    // 1.
    float f = std::fabs(t - static_cast<float>(w->step));
    if (f > 1.0f) f = f - std::trunc(f);
    for (uint32_t n = 0; n < GENMESH_GRID_CELLS; ++n) {
        // The three fields are blended by f and scaled by 0.2: at f = 0 the height is 0.1 *
        // (previous + oldest), and at f = 1 it is 0.1 * (newest + previous).
        const float y =
            0.2f * (0.5f * f * static_cast<float>(w->newest[n]) + 0.5f * static_cast<float>(w->previous[n]) +
                    0.5f * (1.0f - f) * static_cast<float>(w->oldest[n]));
        mesh->positions[3 * n + 1] = y;
    }
    genmesh_smooth_normals(mesh);
}

void generate_wave(const float* values, GenmeshWave* w, Mesh* mesh) {
    if (!w || !mesh->positions) return;
    const float p0 = values[0];
    // Heights are rebuilt only when p0 has moved by 0.01 or more since the last rebuild.
    if (std::fabs(p0 - w->phase) < 0.01f) return;
    w->phase = p0;
    for (int32_t i = 0; i < 30; ++i) {
        for (int32_t k = 0; k < 30; ++k) {
            const int32_t a = i - 15, b = k - 15;
            const int32_t d2 = a * a + b * b;
            float height = 0.0f;
            // Only cells within distance 14 of (15, 15) move (196 = 14 * 14); the amplitude (14 -
            // r) * 0.1 falls to zero at that rim, and every other cell is written 0.
            if (d2 <= 196) {
                const float r = std::sqrt(static_cast<float>(d2));
                // p0 shifts the cosine's phase against the distance r, so the rings move as p0
                // changes; at the centre, the height is 1.4 times the table cosine of -p0.
                height = (14.0f - r) * 0.1f * cosine_at((r - p0) * kTableSteps);
            }
            mesh->positions[3 * (30 * i + k) + 1] = height;
        }
    }
    genmesh_smooth_normals(mesh);
}

void generate_spiral(const float* values, Mesh* mesh) {
    // vertex_count is 256 only after create_spiral succeeded, so a failed creation is skipped.
    if (!mesh->positions || mesh->vertex_count != 256) return;
    const float p0 = values[0], p1 = values[1];
    for (uint32_t j = 1; j <= 255; ++j) {
        const float fj = static_cast<float>(j);
        // c is the table cosine at angle p0 * j and s the cosine a quarter turn further on; each
        // vertex lies in the z = 0 plane, at a distance that grows with j and p1.
        const float c = cosine_at(p0 * fj * kTableSteps);
        const float s = cosine_at((p0 * fj + 1.5707963266f) * kTableSteps);
        mesh->positions[3 * j] = (p1 + fj + c) * c;
        mesh->positions[3 * j + 1] = (p1 + fj + s) * s;
        mesh->positions[3 * j + 2] = 0.0f;
    }
    genmesh_smooth_normals(mesh);
}

// New arrays for a cone of n sides; false (and an empty mesh) when out of memory.
bool rebuild_cone_arrays(Mesh* mesh, int32_t n) {
    // Everything of the previous side count goes first, line indices included, and the counts read
    // 0 until the new arrays are complete.
    release_arrays(mesh);
    drop_line_indices(mesh);
    mesh->vertex_count = 0;
    mesh->index_count = 0;
    const size_t vertices = static_cast<size_t>(n) + 1;
    mesh->positions = alloc_zero<float>(3 * vertices);
    mesh->normals = alloc_zero<float>(3 * vertices);
    mesh->indices = alloc_zero<uint16_t>(3 * static_cast<size_t>(n));
    mesh->uv1 = alloc_zero<float>(2 * vertices);
    if (!mesh->positions || !mesh->normals || !mesh->indices || !mesh->uv1) {
        release_arrays(mesh);
        return false;
    }
    uint16_t* idx = mesh->indices;
    // A fan around vertex 0, as for the spiral: n = 3 gives 0, 1, 2, 0, 2, 3, 0, 3, 1, nine
    // indices.
    for (int32_t j = 1; j < n; ++j) {
        *idx++ = 0;
        *idx++ = static_cast<uint16_t>(j);
        *idx++ = static_cast<uint16_t>(j + 1);
    }
    *idx++ = 0;
    *idx++ = static_cast<uint16_t>(n);
    *idx++ = 1;
    mesh->vertex_count = static_cast<uint16_t>(n + 1);
    mesh->index_count = 3 * static_cast<uint32_t>(n);
    mesh->uv_sets = 1;
    return true;
}

void generate_cone(const float* values, GenmeshCone* cone, Mesh* mesh) {
    if (!cone) return;
    const float p0 = values[0], p1 = values[1], p2 = values[2];
    // At least three sides: any p0 not above 3, NaN and negatives included, gives 3.
    int32_t n = numeric_float_to_int(p0 > 3.0f ? p0 : 3.0f);
    if (n > kMaxConeSides) n = kMaxConeSides;
    const double half_pi = 1.5707963267948966;
    const double two_pi = 6.283185307179586;
    // radius = p1 * sin(p2) and height = p1 * cos(p2), with the sine written as cos(pi/2 - p2);
    // for example, p1 = 2 and p2 = pi/2 give radius 2 and a height near 0, a flat disc.
    const float radius = static_cast<float>(static_cast<double>(p1) * std::cos(half_pi - static_cast<double>(p2)));
    const float height = static_cast<float>(static_cast<double>(p1) * std::cos(static_cast<double>(p2)));
    // The arrays are rebuilt only when the side count changes; because sides starts at -1, the
    // first call builds them. If building fails, sides goes back to -1 and the next call tries
    // again.
    if (n != cone->sides) {
        cone->sides = n;
        if (!rebuild_cone_arrays(mesh, n)) {
            cone->sides = -1;
            return;
        }
    }
    if (!mesh->positions) return;
    float* p = mesh->positions;
    float* uv = mesh->uv1;
    // Vertex 0 is the tip at the origin with uv (0.5, 0.5); vertices 1..n lie on a circle at y =
    // -height, with their uv on a circle of radius 0.5 around that centre, and j = n reaches angle
    // 2 pi.
    p[0] = p[1] = p[2] = 0.0f;
    uv[0] = uv[1] = 0.5f;
    for (int32_t j = 1; j <= n; ++j) {
        const double theta = (two_pi / n) * j;
        const double c = std::cos(theta);
        const double s = std::cos(half_pi - theta);
        p[3 * j] = static_cast<float>(radius * c);
        p[3 * j + 1] = -height;
        p[3 * j + 2] = static_cast<float>(radius * s);
        uv[2 * j] = static_cast<float>((c + 1.0) * 0.5);
        uv[2 * j + 1] = static_cast<float>((s + 1.0) * 0.5);
    }
    genmesh_smooth_normals(mesh);
}

}  // namespace

uint32_t genmesh_param_count(uint8_t type) {
    // Types 2 to 4 read the table; water, wave and any other type take one value.
    if (type >= GENMESH_SPIRAL && type <= GENMESH_TUNNEL)
        return static_cast<uint32_t>(genmesh_param_counts[type - GENMESH_SPIRAL]);
    return 1;
}

void genmesh_create(uint8_t type, void** state_cell, Mesh* mesh) {
    *state_cell = nullptr;
    // Clearing the mesh and the state first means a failed or unknown creation leaves an empty
    // mesh and a null state, on which this file's generators return early.
    std::memset(mesh, 0, sizeof(*mesh));
    switch (type) {
        case GENMESH_WATER: create_water(state_cell, mesh); break;
        case GENMESH_WAVE: create_wave(state_cell, mesh); break;
        case GENMESH_SPIRAL: create_spiral(mesh); break;
        case GENMESH_CONE: {
            // The cone's arrays are not made here; sides = -1 makes the first generate_cone build
            // them. If this allocation fails, the state is null and generate_cone does nothing.
            GenmeshCone* cone = alloc_zero<GenmeshCone>(1);
            if (cone) cone->sides = -1;
            *state_cell = cone;
            break;
        }
        case GENMESH_TUNNEL: tunnel_create(state_cell, mesh); break;
        default: break;
    }
}

void genmesh_update(uint32_t slot, HandlePool* genmeshes, const HandlePool* variables, uint32_t time) {
    Genmesh* g = pool_item<Genmesh>(slot, genmeshes);
    if (!g) return;
    const uint32_t n = genmesh_param_count(g->type);
    const float ft = static_cast<float>(time);
    // Times near the top of the range, UINT32_MAX among them, round up to 4294967296.0f as floats,
    // which would not fit uint32_t, so they clamp instead.
    const uint32_t t = ft >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(ft);
    float values[32] = {};
    for (uint32_t i = 0; i < n; ++i)
        values[i] = g->params[i] ? variable_evaluate_slot(variables, g->params[i], t) : 0.0f;
    genmesh_generate(g->type, values, &g->state_cell, &g->mesh);
}

void genmesh_generate(uint8_t type, const float* values, void** state_cell, Mesh* mesh) {
    switch (type) {
        case GENMESH_WATER: generate_water(values, static_cast<GenmeshWater*>(*state_cell), mesh); break;
        case GENMESH_WAVE: generate_wave(values, static_cast<GenmeshWave*>(*state_cell), mesh); break;
        case GENMESH_SPIRAL: generate_spiral(values, mesh); break;
        case GENMESH_CONE: generate_cone(values, static_cast<GenmeshCone*>(*state_cell), mesh); break;
        case GENMESH_TUNNEL:
            // The tunnel takes values[2] as an integer and the other three as floats.
            tunnel_build_mesh(state_cell, mesh, numeric_float_to_int(values[2]), values[0], values[1], values[3]);
            break;
        default: break;
    }
}

void genmesh_free(uint8_t type, void** state_cell, Mesh* mesh) {
    // Line indices and the centroid cache go for every type, unknown ones included.
    drop_line_indices(mesh);
    std::free(mesh->centroid);  // the push manipulator's cache goes with the mesh
    mesh->centroid = nullptr;
    switch (type) {
        case GENMESH_WATER:
            free_water(static_cast<GenmeshWater*>(*state_cell));
            release_arrays(mesh);
            break;
        case GENMESH_WAVE:
        case GENMESH_CONE:
            std::free(*state_cell);
            release_arrays(mesh);
            break;
        case GENMESH_SPIRAL: release_arrays(mesh); break;
        // After tunnel_free, the three array pointers are cleared here so that the mesh reads
        // empty.
        case GENMESH_TUNNEL:
            tunnel_free(state_cell, mesh);
            mesh->positions = nullptr;
            mesh->indices = nullptr;
            mesh->normals = nullptr;
            break;
        default: break;
    }
    *state_cell = nullptr;
    // The counts go to zero for every type, so a freed mesh reports no vertices or indices.
    mesh->vertex_count = 0;
    mesh->index_count = 0;
}
