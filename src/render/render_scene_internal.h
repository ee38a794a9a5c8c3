// What the scene drawing's files share: the demo and view of one scene's
// draw and the per-instance helpers.
#pragma once
#include <cstdint>

#include "database/demo.h"
#include "database/records.h"
#include "runtime/video/vtvideo.h"

// One scene's draw: the demo whose records it draws and the view.
struct RenderSceneDraw {
    Demo* demo;
    float yaw, roll, pitch;
    const GlCaps* caps;
    uint8_t use_glsl;
};

// The mesh's texture coordinates for the material code: client arrays or
// buffer objects per unit; a unit beyond the mesh's sets takes the first.
void render_fill_texcoord_arrays(const Mesh* mesh);
void render_fill_texcoord_vbos(const Mesh* mesh);

// The model matrix of one instance (nine values), moved along by cursor and
// turned toward the viewer for billboards.
void render_instance_model_matrix(const float* inst, float cursor, bool billboard, const RenderSceneDraw& d);

// The fixed-function draw of one mesh's instances with its Material's
// passes, from buffer objects when from_vbo (and the noise copies have them),
// else from client memory; glyph_bitmap, when given, is bound on unit 0.
void render_draw_fixed(const RenderSceneDraw& d, Mesh* mesh, Material* material, const Bitmap* glyph_bitmap,
                       float cursor, bool billboard, const InstanceList* list, bool from_vbo, uint32_t time);
