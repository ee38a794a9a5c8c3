// Scene drawing off the GLSL path on OpenGL ES 2: nothing is drawn and no
// Material is applied (the instances and noise copies are still made and
// released around this by the scene walk).
#include "render/render.h"
#include "render/render_scene_internal.h"

void render_draw_fixed(const RenderSceneDraw& d, Mesh* mesh, Material* material, const Bitmap* glyph_bitmap,
                       float cursor, bool billboard, const InstanceList* list, bool from_vbo, uint32_t time) {}
