// Placeholder: replaced when this module lands.
#include "render/glsl.h"

// Every function here has an empty body; glsl_find_shared returns 0 for any input and
// glsl_free_program leaves the program untouched.
void glsl_generate(Material* material, const HandlePool* lights, const HandlePool* vttextures) {}
void glsl_ensure_program(Material* material) {}
void glsl_compile(Material* material, int selector) {}
uint16_t glsl_find_shared(const HandlePool* materials, const Material* material) { return {}; }
void glsl_free_program(GlslProgram* program) {}
