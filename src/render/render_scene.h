// Scene drawing pieces that need no GL: object time, the text cursor walk
// and the manipulator step.
#pragma once
#include <cstdint>
#include "database/records.h"
#include "render/render.h"

// The object's own time: scene time plus its offset, truncated toward zero;
// a negative sum wraps around.
uint32_t render_object_time(uint32_t time, float time_offset);

// One glyph of a text object to draw, at cursor x (scene units).
struct RenderGlyph {
    uint8_t glyph;
    float cursor;
};

// Walks a text object's characters along the cursor: the glyphs that are
// drawn (those with a mesh and a Material), in order, at most 32. Returns
// their count; end_cursor gets the cursor after the last character.
uint32_t render_layout_text(const Font* font, const char* text, const HandlePool* models, const HandlePool* materials,
                            RenderGlyph* out, float* end_cursor);

// The most instances a manipulator makes; a step that would make more
// leaves the list empty.
enum : uint32_t { RENDER_MAX_INSTANCES = 1u << 20 };

// Runs one of an object's manipulators on its instance list (taken over);
// returns the new list. object_type is the SceneObject's type.
// Its values and target come from demo's records.
InstanceList* render_manipulator_step(InstanceList* list, const Manipulator* manipulator, uint8_t object_type,
                                      Mesh* mesh, Demo* demo, uint32_t time, uint8_t use_vbo);

// An object's first list: one instance, counted in budget (null: no limit)
// as the lists made from it are.
InstanceList* render_instance_list(const float values[9], Budget* budget);
void render_free_instance_list(InstanceList* list);
