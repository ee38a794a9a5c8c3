// Genmesh animated meshes and the mesh helpers shared with the manipulators.
#pragma once
#include <cstdint>
#include "database/records.h"

// Generator types of a Genmesh.
enum : uint8_t {
    GENMESH_WATER = 0,
    GENMESH_WAVE = 1,
    GENMESH_SPIRAL = 2,
    GENMESH_CONE = 3,
    GENMESH_TUNNEL = 4,
};

enum : uint32_t { GENMESH_GRID = 30, GENMESH_GRID_CELLS = 900 };

// Water: three 30 x 30 height fields that rotate roles every step.
struct GenmeshWater {
    int32_t* oldest;
    int32_t* previous;
    int32_t* newest;
    int32_t step;  // integer simulation step last reached
};

struct GenmeshWave {
    float phase;  // p0 of the last rebuild, -1.0 at creation
};

struct GenmeshCone {
    int32_t sides;  // side count of the current arrays, -1 at creation
};

// Parameters evaluated for types 2, 3 and 4; every other type takes one.
extern const int32_t genmesh_param_counts[3];

uint32_t genmesh_param_count(uint8_t type);
void genmesh_create(uint8_t type, void** state_cell, Mesh* mesh);
void genmesh_update(uint32_t slot, HandlePool* genmeshes, const HandlePool* variables, uint32_t time);
void genmesh_generate(uint8_t type, const float* values, void** state_cell, Mesh* mesh);
void genmesh_free(uint8_t type, void** state_cell, Mesh* mesh);
void genmesh_smooth_normals(Mesh* mesh);
// The points through the column-major 4 x 4 matrix m (the manipulator's).
float* genmesh_transform_points(const float* points, uint32_t count, const float* m);
