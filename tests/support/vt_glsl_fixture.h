// Records for GLSL-path tests, built by hand in pools: Materials, Lights,
// VTTextures and constant Variables, and a quad drawn with a program's own
// attribute and matrices.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/demo.h"
#include "database/pool.h"
#include "database/records.h"
#include "render/glsl.h"
#include "vtgl.h"

// Holds one HandlePool per record kind that the material code looks up. glsl_pools_create makes
// them, glsl_pools_demo hands them over inside a Demo, and glsl_pools_destroy releases them; the
// helpers below add records to them in between.
struct GlslPools {
    HandlePool* lights;
    HandlePool* procedural_textures;
    HandlePool* variables;
    HandlePool* effect2ds;
    HandlePool* bitmaps;
    HandlePool* vttextures;
    HandlePool* cubemaps;
    HandlePool* materials;
};

// Each pool is sized for its own record type, and the pool_create results are used unchecked.
inline GlslPools glsl_pools_create() {
    GlslPools p;
    p.lights = pool_create(sizeof(Light));
    p.procedural_textures = pool_create(sizeof(ProceduralTexture));
    p.variables = pool_create(sizeof(Variable));
    p.effect2ds = pool_create(sizeof(Effect2D));
    p.bitmaps = pool_create(sizeof(Bitmap));
    p.vttextures = pool_create(sizeof(VTTexture));
    p.cubemaps = pool_create(sizeof(Cubemap));
    p.materials = pool_create(sizeof(Material));
    return p;
}

// A demo record over the pools, as the material code takes them.
inline Demo glsl_pools_demo(const GlslPools& p) {
    // Value-initialising zeroes every Demo field these pools do not fill. The Demo only copies the
    // pool pointers, so it must not be used after glsl_pools_destroy.
    Demo d = {};
    d.lights = p.lights;
    d.procedural_textures = p.procedural_textures;
    d.variables = p.variables;
    d.effect2ds = p.effect2ds;
    d.bitmaps = p.bitmaps;
    d.vttextures = p.vttextures;
    d.cubemaps = p.cubemaps;
    d.materials = p.materials;
    return d;
}

inline void glsl_pools_destroy(GlslPools* p) {
    // Material slots run from 1 to count. A slot with no item gives null and is skipped.
    for (uint32_t i = 1; i <= p->materials->count; ++i) {
        Material* m = pool_item_at<Material>(i, p->materials);
        if (!m) continue;
        // Shader programs are released before pool_destroy because the pool holds only the
        // Material bytes. The generated program also sits in its own heap block, released with
        // std::free.
        glsl_free_program(&m->custom);
        if (m->generated) {
            glsl_free_program(m->generated);
            std::free(m->generated);
            m->generated = nullptr;
        }
    }
    pool_destroy(p->lights);
    pool_destroy(p->procedural_textures);
    pool_destroy(p->variables);
    pool_destroy(p->effect2ds);
    pool_destroy(p->bitmaps);
    pool_destroy(p->vttextures);
    pool_destroy(p->cubemaps);
    pool_destroy(p->materials);
}

// An opaque white Material with depth test off and nothing else set.
inline Material* glsl_add_material(GlslPools* p, uint16_t* slot_out = nullptr) {
    // The white colour and blend_function 2 match what vx_material writes for its opaque
    // Materials. Fields not set here keep whatever pool_add gave them.
    uint16_t slot = pool_add(p->materials);
    Material* m = pool_item<Material>(slot, p->materials);
    m->red.f = m->green.f = m->blue.f = m->alpha.f = 1.0f;
    m->blend_function = 2;
    if (slot_out) *slot_out = slot;
    return m;
}

// A Variable whose value is c at every time.
inline int32_t glsl_add_constant(GlslPools* p, float c) {
    // Has one segment of type 0 whose first parameter is c and whose length is 1000000, so any
    // test time falls inside it. The uint16_t slot is returned widened to int32_t.
    uint16_t slot = pool_add(p->variables);
    Variable* v = pool_item<Variable>(slot, p->variables);
    v->segment_count = 1;
    v->segment_type[0] = 0;
    v->segment_length[0] = 1000000;
    v->segment_params[0][0] = c;
    v->cache_time = -1;
    return slot;
}

// Copies exactly nine floats, so the caller's array must hold at least nine.
inline uint16_t glsl_add_light(GlslPools* p, const float values[9], uint16_t dynamic_mask = 0) {
    uint16_t slot = pool_add(p->lights);
    Light* l = pool_item<Light>(slot, p->lights);
    for (int i = 0; i < 9; ++i) l->values[i].f = values[i];
    l->dynamic_mask = dynamic_mask;
    return slot;
}

inline uint16_t glsl_add_vttexture(GlslPools* p, uint8_t type, int32_t id) {
    uint16_t slot = pool_add(p->vttextures);
    VTTexture* t = pool_item<VTTexture>(slot, p->vttextures);
    t->type = type;
    t->id = id;
    return slot;
}

// A custom shader pair given to a Material as the loader would.
inline void glsl_set_custom(Material* m, const std::string& vertex, const std::string& fragment) {
    // Each text sits behind a malloc'd pointer to a malloc'd, NUL-terminated copy, which is the
    // char** shape GlslProgram holds. glsl_pools_destroy later passes it to glsl_free_program.
    auto holder = [](const std::string& s) {
        char** h = static_cast<char**>(std::malloc(sizeof(char*)));
        *h = static_cast<char*>(std::malloc(s.size() + 1));
        std::memcpy(*h, s.c_str(), s.size() + 1);
        return h;
    };
    m->custom.vertex_text = holder(vertex);
    m->custom.fragment_text = holder(fragment);
    // The lengths count the characters without the terminating NUL.
    m->custom.vertex_length = static_cast<uint32_t>(vertex.size());
    m->custom.fragment_length = static_cast<uint32_t>(fragment.size());
    m->enable_glsl = 1;
}

inline std::string glsl_vertex_of(const GlslProgram* g) {
    // Returns an empty string for a null program, holder or text. The stored length bounds the
    // copy.
    return g && g->vertex_text && *g->vertex_text ? std::string(*g->vertex_text, g->vertex_length) : std::string();
}
inline std::string glsl_fragment_of(const GlslProgram* g) {
    return g && g->fragment_text && *g->fragment_text ? std::string(*g->fragment_text, g->fragment_length)
                                                      : std::string();
}

// Draws the rectangle x0..x1, y0..y1 (clip space, z 0) with the current
// program: identity matrices, a normal towards the viewer, Position from
// client memory. The caller leaves the program current.
inline void glsl_draw_rect(const GlslProgram* p, float x0, float y0, float x1, float y1) {
    // Identity matrices make the clip-space corners reach the screen unchanged. Each uniform is
    // set only when the program has it, since a location of -1 means absent.
    static const float identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (p->projection_location != -1) glUniformMatrix4fv(p->projection_location, 1, GL_FALSE, identity4);
    if (p->modelview_location != -1) glUniformMatrix4fv(p->modelview_location, 1, GL_FALSE, identity4);
    if (p->viewmatrix_location != -1) glUniformMatrix4fv(p->viewmatrix_location, 1, GL_FALSE, identity4);
    if (p->normal_matrix_location != -1) glUniformMatrix3fv(p->normal_matrix_location, 1, GL_FALSE, identity3);
    const float pos[16] = {x0, y0, 0, 1, x1, y0, 0, 1, x1, y1, 0, 1, x0, y1, 0, 1};
    const float nrm[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // With no buffer bound, the pointers below are read as client memory addresses rather than
    // offsets into a vertex buffer left bound by earlier code.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Position is not checked against -1, so every program drawn here must declare it.
    GLuint pl = static_cast<GLuint>(p->position_location);
    glEnableVertexAttribArray(pl);
    glVertexAttribPointer(pl, 4, GL_FLOAT, GL_FALSE, 0, pos);
    if (p->normal_location != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(p->normal_location));
        glVertexAttribPointer(static_cast<GLuint>(p->normal_location), 3, GL_FLOAT, GL_FALSE, 0, nrm);
    }
    // The fan (x0,y0), (x1,y0), (x1,y1), (x0,y1) makes two triangles. For example, -1, -1, 1, 1
    // covers the whole viewport.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // The arrays are disabled again so that later draws do not read these local arrays after they
    // go out of scope.
    glDisableVertexAttribArray(pl);
    if (p->normal_location != -1) glDisableVertexAttribArray(static_cast<GLuint>(p->normal_location));
}
