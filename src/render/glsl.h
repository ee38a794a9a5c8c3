// GLSL programs: the generator that writes a Material's shader texts, the
// compiler, and program sharing between Materials with equal texts.
#pragma once
#include <cstdint>
#include "database/records.h"

enum : int { GLSL_GENERATED = 1, GLSL_CUSTOM = 0 };

// The names of the Variable uniforms u1 to u24, as the generated texts
// declare them and the compiler looks them up.
extern const char* const glsl_uniform_names[24];

void glsl_generate(Material* material, const HandlePool* lights, const HandlePool* vttextures);
void glsl_ensure_program(Material* material);
void glsl_compile(Material* material, int selector);
uint16_t glsl_find_shared(const HandlePool* materials, const Material* material);
void glsl_free_program(GlslProgram* program);     // texts, holders and GL objects
void glsl_clear_locations(GlslProgram* program);  // every location -1 (none)
