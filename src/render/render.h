// The frame renderer, scene drawing and manipulators.
#pragma once
#include <cstdint>
#include "database/demo.h"
#include "render/gfx.h"
#include "runtime/video/vtvideo.h"

// RENDER_WARM_UP: the frame drawn by render_warm_up.
enum : uint8_t { RENDER_IN_BITMAP = 0x01, RENDER_FBO = 0x02, RENDER_WARM_UP = 0x04 };

struct RenderState {
    uint32_t current_bitmap;
    uint8_t use_glsl;
    uint16_t half_height;
    uint16_t half_width;
    uint16_t height;
    uint16_t width;
    uint8_t flags;
};
extern RenderState render_state;

enum : uint8_t {
    TARGET_SCREEN = 0,
    TARGET_BITMAP = 1,
    TARGET_HALF_BITMAP = 2,
    TARGET_CUBEMAP = 3,
    TARGET_SIX_VIEWS = 5,
};
enum : uint8_t { PROJECTION_PERSPECTIVE = 0, PROJECTION_ORTHOGRAPHIC = 1, PROJECTION_PERSPECTIVE_DYNAMIC = 2 };

enum : uint8_t {
    MANIP_GRID = 0,
    MANIP_ARRAY = 1,
    MANIP_NOISE = 2,
    MANIP_CLONE_VERTICES = 3,
    MANIP_PUSH = 4,
};

struct Budget;

// Instances of one object: nine floats each (position, rotation, scale),
// counted in the drawn demo's budget while they live.
struct InstanceList {
    float* items;
    uint32_t count;
    uint64_t counted;  // bytes of the items counted in budget
    Budget* budget;    // null: no limit
};

// The tables the scene drawing, the material code and the manipulators
// share: the drawn mesh's texture-coordinate sources and the noise copies.
extern const float* render_texcoord_arrays[3];
extern uint32_t render_texcoord_vbos[3];
extern float* render_noise_positions;
extern float* render_noise_normals;
extern uint32_t render_noise_vbos[2];

uint32_t render_frame(Demo* demo, uint32_t time, uint16_t width, uint16_t height, const ViewportRect* viewport,
                      const GlCaps* caps, uint8_t use_glsl);
// Draws demo's frame at time once where nothing shows (no pixel of the window
// or of a render target changes), so that the GL driver prepares the
// frame's drawing states now rather than at the first frame shown; then puts
// back all the frame changed (records, caches, budget, GL state), so that
// the next frame draws as it would have without it. Nothing without
// framebuffer objects.
void render_warm_up(Demo* demo, uint32_t time, uint16_t width, uint16_t height, const ViewportRect* viewport,
                    const GlCaps* caps, uint8_t use_glsl);
// A target's new texture; in the warm-up frame the old one is kept.
void render_resize_target(uint32_t width, uint32_t height, Bitmap* bitmap);

// Draws a scene of demo (its pools) at time.
void render_draw_scene(Scene* scene, Demo* demo, uint32_t time, float yaw, float roll, float pitch, const GlCaps* caps,
                       uint8_t use_glsl);
void render_build_line_indices(Mesh* mesh);

InstanceList* render_apply_manipulator(InstanceList* list, uint8_t kind, const float* values, Mesh* mesh,
                                       uint8_t use_vbo, const Mesh* target);
