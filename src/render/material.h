// Material state: the fixed-function pass plan and state, the GLSL-path
// state, and the texture resolution both paths share.
#pragma once
#include <cstdint>
#include "database/demo.h"
#include "database/records.h"
#include "runtime/video/vtvideo.h"

enum : uint8_t {
    BLEND_ALPHA = 0,
    BLEND_ADDITIVE = 1,
    BLEND_OPAQUE = 2,
    BLEND_PREMULTIPLIED = 3,
    BLEND_SUBTRACT = 4,
};
// Equation, source and destination factor of each blend function.
extern const uint32_t material_blend[5][3];

enum : uint8_t { FOG_OFF = 0, FOG_FASTEST = 1, FOG_NICEST = 2 };
enum : uint8_t { WRAP_REPEAT = 0, WRAP_CLAMP = 1 };
enum : uint8_t { TEXGEN_NONE = 0, TEXGEN_SPHERE = 1, TEXGEN_REFLECTION = 2 };
enum : uint8_t {
    COMBINE1_MODULATE = 0,
    COMBINE1_MODULATE_RGB = 1,
    COMBINE1_REPLACE = 2,
    COMBINE1_ADD = 3,
};
enum : uint8_t {
    COMBINE2_ADD = 0,
    COMBINE2_MODULATE = 1,
    COMBINE2_DOT3 = 2,
    COMBINE2_INTERPOLATE_COLOR = 3,
    COMBINE2_INTERPOLATE_ALPHA = 4,
    COMBINE2_ADD_RGB = 5,
};
enum : uint8_t { COMBINE3_ADD_COLOR = 0 };

// The GL texture names and kinds of a Material's three slots.
struct ResolvedTextures {
    uint32_t name[3];
    uint8_t cube[3];  // 1 when the slot's texture is a Cubemap
};

// The slots' textures in demo's pools; an Effect2D is refreshed first when
// its image is of another time.
void material_resolve_textures(const Material* material, Demo* demo, uint32_t time, uint8_t use_pbo,
                               ResolvedTextures* out);

void material_setup_multipass(Material* material, const GlCaps* caps);
void material_ensure_multipass(Material* material);
void material_set_single_pass(Material* material);
void material_free_multipass(Material* material);

// One pass of material, its records in demo's pools, at the object's time
// and the camera's yaw and pitch.
void material_apply_fixed(Material* material, Demo* demo, uint32_t time, float yaw, float pitch, const GlCaps* caps);

void material_apply_glsl(Material* material, Demo* demo, uint32_t time, float yaw, float pitch, const GlCaps* caps);

// The program an object is drawn with on the GLSL path (own or shared).
const GlslProgram* material_program_in_use(const Material* material, const HandlePool* materials);
