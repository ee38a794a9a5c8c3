// Placeholder for the Genmesh generators, which land with their own change.
// Until then a Genmesh holds an empty mesh. The two mesh helpers that the
// manipulators share live in genmesh_mesh.cpp.
#include "content/genmesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/mat.h"

uint32_t genmesh_param_count(uint8_t) { return 0; }
void genmesh_create(uint8_t, void** state_cell, Mesh* mesh) {
    *state_cell = nullptr;
    std::memset(mesh, 0, sizeof(*mesh));
}
void genmesh_update(uint32_t, HandlePool*, const HandlePool*, uint32_t) {}
void genmesh_generate(uint8_t, const float*, void**, Mesh*) {}
void genmesh_free(uint8_t, void** state_cell, Mesh* mesh) {
    std::free(mesh->line_indices);
    mesh->line_indices = nullptr;
    *state_cell = nullptr;
}
