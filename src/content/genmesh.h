// Genmesh animated meshes and the mesh helpers shared with the manipulators.
#pragma once
#include <cstdint>
#include "database/records.h"

uint32_t genmesh_param_count(uint8_t type);
void genmesh_create(uint8_t type, void** state_cell, Mesh* mesh);
void genmesh_update(uint32_t slot, HandlePool* genmeshes, const HandlePool* variables, uint32_t time);
void genmesh_generate(uint8_t type, const float* values, void** state_cell, Mesh* mesh);
void genmesh_free(uint8_t type, void** state_cell, Mesh* mesh);
void genmesh_smooth_normals(Mesh* mesh);
float* genmesh_transform_points(const float* points, uint32_t count);
