// Releasing a loaded demo: its GL names, buffers and generator states.
#include <cstdlib>

#include "content/effect2d.h"
#include "content/genmesh.h"
#include "database/loader/loader_internal.h"
#include "render/gfx.h"
#include "render/glsl.h"
#include "render/material.h"
#include "vtgl.h"

namespace {

// The name is zeroed, so releasing it a second time does nothing.
void delete_buffer(uint32_t* name) {
    if (*name) glDeleteBuffers(1, name);
    *name = 0;
}

void delete_texture(uint32_t* name) {
    if (*name) glDeleteTextures(1, name);
    *name = 0;
}

void free_models(HandlePool* models) {
    // Pool slots run from 1 through count inclusive. A null pool or an empty slot is skipped.
    for (uint32_t p = 1; models && p <= models->count; ++p) {
        Mesh* m = pool_item_at<Mesh>(p, models);
        if (!m) continue;
        delete_buffer(&m->vbo_positions);
        delete_buffer(&m->vbo_uv1);
        // The extra coordinate sets are tested the same way upload_model tests them.
        if (m->uv_sets > 1) delete_buffer(&m->vbo_uv2);
        if (m->uv_sets > 2) delete_buffer(&m->vbo_uv3);
        delete_buffer(&m->vbo_normals);
        delete_buffer(&m->vbo_indices);
        // mesh_data is the inflated block that lay_out_model pointed the arrays into. One free
        // releases all of them.
        std::free(m->mesh_data);
        std::free(m->line_indices);
        std::free(m->centroid);
        m->mesh_data = nullptr;
        m->line_indices = nullptr;
        m->centroid = nullptr;
    }
}

// Whether a Material's program (own or generated) is name; with name 0,
// whether any Material has one.
bool owns_program(const HandlePool* materials, GLuint name) {
    // Each Material can hold two programs, its custom one and its generated one. A zero name in
    // either slot is never a match.
    for (uint32_t p = 1; materials && p <= materials->count; ++p) {
        const Material* m = pool_item_at<Material>(p, materials);
        if (!m) continue;
        const GLuint own[2] = {m->custom.program, m->generated ? m->generated->program : 0u};
        for (GLuint n : own)
            if (n && (n == name || !name)) return true;
    }
    return false;
}

void free_materials(HandlePool* materials) {
    // A program deleted while current lives on until another is used: none
    // of the package's stays current.
    if (owns_program(materials, 0) && vtgl_present(glUseProgram)) {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        if (current && owns_program(materials, static_cast<GLuint>(current))) glUseProgram(0);
    }
    for (uint32_t p = 1; materials && p <= materials->count; ++p) {
        Material* m = pool_item_at<Material>(p, materials);
        if (!m) continue;
        // Each Material's multipass state is freed before its programs.
        material_free_multipass(m);
        glsl_free_program(&m->custom);
        if (m->generated) {
            glsl_free_program(m->generated);
            std::free(m->generated);
            m->generated = nullptr;
        }
    }
}

}  // namespace

void loader_free_demo(XmlNode* root, Demo* demo, const GlCaps* caps) {
    // The description tree is freed first. The records kept no pointers into it.
    if (root) xml_free(root);
    if (!demo) return;
    GlCaps none = {};
    if (!caps) caps = &none;

    loader_release_pixels(demo);
    for (uint32_t p = 1; demo->procedural_textures && p <= demo->procedural_textures->count; ++p) {
        ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        // Only records of type 255 have their texture deleted here.
        if (t && t->type == 255) delete_texture(&t->texture);
    }
    free_models(demo->models);
    // A render target deleted while attached to the framebuffer object
    // (not bound) would live on in it.
    bool targets = false;
    for (uint32_t p = 1; demo->bitmaps && p <= demo->bitmaps->count; ++p) {
        const Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
        if (b && (b->texture || b->depth_buffer)) targets = true;
    }
    for (uint32_t p = 1; demo->cubemaps && p <= demo->cubemaps->count; ++p) {
        const Cubemap* c = pool_item_at<Cubemap>(p, demo->cubemaps);
        if (c && (c->texture || c->depth_buffer)) targets = true;
    }
    if (targets) fbo_detach();
    for (uint32_t p = 1; demo->effect2ds && p <= demo->effect2ds->count; ++p) {
        Effect2D* e = pool_item_at<Effect2D>(p, demo->effect2ds);
        if (!e) continue;
        // The state is freed with the record's own type and size. An Effect2D that was over budget
        // carries zeros in these fields.
        effect2d_free_state(e->type, e->width, e->height, e->bpp, &e->state_cell);
        e->state_cell = nullptr;
        delete_texture(&e->texture);
        delete_buffer(&e->pbo);
    }
    for (uint32_t p = 1; demo->bitmaps && p <= demo->bitmaps->count; ++p) {
        Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
        if (!b) continue;
        std::free(b->pixels);
        b->pixels = nullptr;
        delete_texture(&b->texture);
        fbo_delete_depth_buffer(&b->depth_buffer);
    }
    for (uint32_t p = 1; demo->cubemaps && p <= demo->cubemaps->count; ++p) {
        Cubemap* c = pool_item_at<Cubemap>(p, demo->cubemaps);
        if (!c) continue;
        delete_texture(&c->texture);
        fbo_delete_depth_buffer(&c->depth_buffer);
        for (CubeFace& face : c->faces) {
            std::free(face.pixels);
            face.pixels = nullptr;
        }
    }
    free_materials(demo->materials);
    for (uint32_t p = 1; demo->genmeshes && p <= demo->genmeshes->count; ++p) {
        Genmesh* g = pool_item_at<Genmesh>(p, demo->genmeshes);
        if (!g) continue;
        // Over-budget Genmeshes reach genmesh_free with type GENMESH_NONE.
        genmesh_free(g->type, &g->state_cell, &g->mesh);
        g->state_cell = nullptr;
    }
    // The demo itself is destroyed last, after every pool has been walked.
    demo_destroy(demo);
}
