// Scene drawing: each object of a scene in pool order, with its own time,
// visibility, transform, manipulators, material passes and one draw per
// instance; Model meshes from buffer objects or client memory, Genmesh
// meshes from client memory, text laid out from a Font's glyph meshes. The
// fixed-function draw has a file of its own.
#include "render/render_scene.h"
#include "render/render_scene_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/genmesh.h"
#include "database/budget.h"
#include "render/gfx.h"
#include "render/mat.h"
#include "render/material.h"
#include "database/variable.h"
#include "vtgl.h"

// Texture coordinate array per unit for the mesh being drawn. Units beyond the mesh's uv_sets fall
// back to uv1.
const float* render_texcoord_arrays[3] = {};
// Buffer names per unit, with the same fallback to the first set.
uint32_t render_texcoord_vbos[3] = {};

// For example, uv_sets 2 gives {uv1, uv2, uv1}.
void render_fill_texcoord_arrays(const Mesh* mesh) {
    render_texcoord_arrays[0] = mesh->uv1;
    render_texcoord_arrays[1] = mesh->uv_sets >= 2 ? mesh->uv2 : mesh->uv1;
    render_texcoord_arrays[2] = mesh->uv_sets >= 3 ? mesh->uv3 : mesh->uv1;
}

void render_fill_texcoord_vbos(const Mesh* mesh) {
    render_texcoord_vbos[0] = mesh->vbo_uv1;
    render_texcoord_vbos[1] = mesh->uv_sets >= 2 ? mesh->vbo_uv2 : mesh->vbo_uv1;
    render_texcoord_vbos[2] = mesh->uv_sets >= 3 ? mesh->vbo_uv3 : mesh->vbo_uv1;
}

// The cursor shifts the instance along x for text glyphs. The billboard rotations undo the view's
// z, x, y rotation in reverse order (yaw is the view's y angle, pitch x, roll z), before the
// instance's own rotation and scale.
void render_instance_model_matrix(const float* inst, float cursor, bool billboard, const RenderSceneDraw& d) {
    std::memcpy(mat_model, mat_identity, sizeof mat_model);
    mat_translate_model(cursor + inst[0], inst[1], inst[2]);
    if (billboard) {
        mat_rotate_y(-d.yaw, MAT_MODEL);
        mat_rotate_x(-d.pitch, MAT_MODEL);
        mat_rotate_z(-d.roll, MAT_MODEL);
    }
    mat_rotate_x(inst[3], MAT_MODEL);
    mat_rotate_y(inst[4], MAT_MODEL);
    mat_rotate_z(inst[5], MAT_MODEL);
    mat_scale_model(inst[6], inst[7], inst[8]);
}

namespace {

// Wireframe uses two indices per triangle edge, six per triangle. For example, 36 triangle indices
// give 72.
uint32_t line_index_count(const Mesh* mesh) { return mesh->index_count / 3 * 6; }

// Any missing array or a zero count leaves the mesh undrawn.
bool mesh_drawable(const Mesh* mesh) {
    return mesh && mesh->positions && mesh->normals && mesh->indices && mesh->vertex_count > 0 && mesh->index_count > 0;
}

// A unit that takes its coordinates from a mesh without them keeps its
// array off, rather than pointing GL at null.
void switch_off_missing_texcoords_glsl(const Material* m, const GlslProgram* p) {
    const uint32_t slots[3] = {m->texture1, m->texture2, m->texture3};
    for (int k = 0; k < 3; ++k) {
        // A unit is skipped when it has no texture, generates its coordinates, or already has an
        // array.
        if (!slots[k] || m->cgenmode[k] != TEXGEN_NONE || render_texcoord_arrays[k]) continue;
        if (p->texcoord_in_locations[k] < 0) continue;
        GLuint location = static_cast<GLuint>(p->texcoord_in_locations[k]);
        glDisableVertexAttribArray(location);
        // With the array off, every vertex reads the constant coordinate (0,0).
        glVertexAttrib2f(location, 0.0f, 0.0f);
    }
}

// Runs after every Model and Genmesh draw, so a noise copy lives for one object only. Its buffers
// are deleted only when caps->vbo is 1.
void release_noise_copies(const GlCaps* caps) {
    if (render_noise_positions) {
        if (caps->vbo == 1) {
            for (uint32_t& name : render_noise_vbos) {
                if (name) glDeleteBuffers(1, &name);
                name = 0;
            }
        }
        std::free(render_noise_positions);
        std::free(render_noise_normals);
        render_noise_positions = nullptr;
        render_noise_normals = nullptr;
    }
    // The names are reset even when no copy existed.
    render_noise_vbos[0] = render_noise_vbos[1] = 0;
}

// Each uniform is sent only when the program has its location (-1 when absent). The normal matrix
// needs the modelview, so the modelview is updated once when both are used.
void instance_uniforms(const GlslProgram* p) {
    if (p->modelmatrix_location != -1) glUniformMatrix4fv(p->modelmatrix_location, 1, GL_FALSE, mat_model);
    if (p->viewmatrix_location != -1) glUniformMatrix4fv(p->viewmatrix_location, 1, GL_FALSE, mat_view);
    if (p->projection_location != -1) glUniformMatrix4fv(p->projection_location, 1, GL_FALSE, mat_projection);
    bool modelview = false;
    if (p->modelview_location != -1) {
        mat_update_modelview();
        glUniformMatrix4fv(p->modelview_location, 1, GL_FALSE, mat_modelview);
        modelview = true;
    }
    if (p->normal_matrix_location != -1) {
        if (!modelview) mat_update_modelview();
        mat_update_normal_matrix();
        glUniformMatrix3fv(p->normal_matrix_location, 1, GL_FALSE, mat_normal);
    }
}

void enable_attribute(int32_t location) {
    if (location >= 0) glEnableVertexAttribArray(static_cast<GLuint>(location));
}

// Leaves every attribute array disabled after an object, so the next program starts from a known
// state.
void disable_attributes(const GlslProgram* p) {
    if (p->position_location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(p->position_location));
    if (p->normal_location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(p->normal_location));
    for (int32_t location : p->texcoord_in_locations)
        if (location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

void attribute_pointer(int32_t location, const void* pointer) {
    // Three tightly packed floats per vertex. With a buffer bound, a null pointer means offset 0.
    if (location >= 0) glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE, 0, pointer);
}

// At most seven manipulators run, and a null list from a step stops the chain.
void apply_manipulators(InstanceList** list, const SceneObject* object, Mesh* mesh, const RenderSceneDraw& d,
                        uint32_t time) {
    uint32_t n = object->manipulator_count < 7 ? object->manipulator_count : 7;
    for (uint32_t i = 0; i < n && *list; ++i)
        *list = render_manipulator_step(*list, &object->manipulators[i], object->type, mesh, d.demo, time, d.caps->vbo);
}

void draw_genmesh(const SceneObject* object, const float values[9], uint32_t time, const RenderSceneDraw& d) {
    Genmesh* g = pool_item<Genmesh>(object->object, d.demo->genmeshes);
    if (!g) return;
    Mesh* mesh = &g->mesh;
    // Starts as one instance holding the object's nine values, and each manipulator replaces the
    // list.
    InstanceList* list = render_instance_list(values, d.demo->budget);
    apply_manipulators(&list, object, mesh, d, time);
    Material* material = pool_item<Material>(object->material, d.demo->materials);
    const bool billboard = (object->dynamic_mask & OBJECT_BILLBOARD) != 0;
    GlCaps client = *d.caps;
    client.vbo = 0;  // a Genmesh changes every frame: always client memory
    // A noise copy, once a manipulator made one, replaces both the positions and the normals.
    const float* positions = render_noise_positions ? render_noise_positions : mesh->positions;
    const float* normals = render_noise_positions ? render_noise_normals : mesh->normals;
    // A missing material or list, or an incomplete mesh, skips the draw, but the list is still
    // freed and the copies released.
    if (material && list && mesh_drawable(mesh)) {
        if (d.use_glsl) {
            if (material->wireframe && !mesh->line_indices) render_build_line_indices(mesh);
            render_fill_texcoord_arrays(mesh);
            material_apply_glsl(material, d.demo, time, d.yaw, d.pitch, &client);
            const GlslProgram* p = material_program_in_use(material, d.demo->materials);
            if (p) {
                switch_off_missing_texcoords_glsl(material, p);
                // Unbinding both buffers makes the attribute and index pointers address client
                // memory rather than buffer offsets.
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                enable_attribute(p->position_location);
                enable_attribute(p->normal_location);
                attribute_pointer(p->position_location, positions);
                attribute_pointer(p->normal_location, normals);
                for (uint32_t i = 0; i < list->count; ++i) {
                    render_instance_model_matrix(&list->items[9 * i], 0.0f, billboard, d);
                    instance_uniforms(p);
                    // A wireframe material whose line indices could not be built draws nothing.
                    if (material->wireframe && mesh->line_indices)
                        glDrawElements(GL_LINES, static_cast<GLsizei>(line_index_count(mesh)), GL_UNSIGNED_SHORT,
                                       mesh->line_indices);
                    else if (!material->wireframe)
                        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->index_count), GL_UNSIGNED_SHORT,
                                       mesh->indices);
                }
                disable_attributes(p);
            }
        } else {
            render_draw_fixed(d, mesh, material, nullptr, 0.0f, billboard, list, false, time);
        }
    }
    render_free_instance_list(list);
    release_noise_copies(d.caps);
}

// One Model mesh (an object's, or one glyph's) with its Material.
void draw_mesh(const SceneObject* object, Mesh* mesh, Material* material, const Bitmap* glyph_bitmap, float cursor,
               const float values[9], uint32_t time, const RenderSceneDraw& d) {
    InstanceList* list = render_instance_list(values, d.demo->budget);
    apply_manipulators(&list, object, mesh, d, time);
    const bool billboard = (object->dynamic_mask & OBJECT_BILLBOARD) != 0;
    // Buffer objects only where the mesh has them.
    const bool from_vbo = d.caps->vbo == 1 && mesh->vbo_positions != 0;
    GlCaps caps = *d.caps;
    caps.vbo = from_vbo ? 1 : 0;
    // noise_vbo is true only when the copy's buffers exist, that is, when noise ran with use_vbo
    // 1.
    const bool noise = render_noise_positions != nullptr;
    const bool noise_vbo = noise && render_noise_vbos[0] != 0;
    if (material && list && mesh_drawable(mesh)) {
        if (d.use_glsl) {
            if (material->wireframe && !mesh->line_indices) render_build_line_indices(mesh);
            if (from_vbo)
                render_fill_texcoord_vbos(mesh);
            else
                render_fill_texcoord_arrays(mesh);
            material_apply_glsl(material, d.demo, time, d.yaw, d.pitch, &caps);
            const GlslProgram* p = material_program_in_use(material, d.demo->materials);
            if (p) {
                if (!from_vbo) switch_off_missing_texcoords_glsl(material, p);
                enable_attribute(p->position_location);
                enable_attribute(p->normal_location);
                // Buffers are used when the mesh has them and there is either no noise copy or an
                // uploaded one. A copy without buffers falls back to client arrays for both
                // attributes.
                if (from_vbo && (!noise || noise_vbo)) {
                    glBindBuffer(GL_ARRAY_BUFFER, noise ? render_noise_vbos[0] : mesh->vbo_positions);
                    attribute_pointer(p->position_location, nullptr);
                    glBindBuffer(GL_ARRAY_BUFFER, noise ? render_noise_vbos[1] : mesh->vbo_normals);
                    attribute_pointer(p->normal_location, nullptr);
                    // Wireframe reads line indices from client memory, so the element buffer is
                    // unbound.
                    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, material->wireframe ? 0 : mesh->vbo_indices);
                } else {
                    glBindBuffer(GL_ARRAY_BUFFER, 0);
                    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                    attribute_pointer(p->position_location, noise ? render_noise_positions : mesh->positions);
                    attribute_pointer(p->normal_location, noise ? render_noise_normals : mesh->normals);
                }
                const bool element_buffer = from_vbo && !material->wireframe;
                // The glyph's Bitmap is bound on unit 0 after the material is applied, so it is
                // the texture there during the glyph's draws.
                if (glyph_bitmap) {
                    glActiveTexture(GL_TEXTURE0);
                    glBindTexture(GL_TEXTURE_2D, glyph_bitmap->texture);
                }
                for (uint32_t i = 0; i < list->count; ++i) {
                    render_instance_model_matrix(&list->items[9 * i], cursor, billboard, d);
                    instance_uniforms(p);
                    if (material->wireframe) {
                        if (mesh->line_indices)
                            glDrawElements(GL_LINES, static_cast<GLsizei>(line_index_count(mesh)), GL_UNSIGNED_SHORT,
                                           mesh->line_indices);
                    } else {
                        // With the element buffer bound, null is offset 0 into it.
                        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->index_count), GL_UNSIGNED_SHORT,
                                       element_buffer ? nullptr : mesh->indices);
                    }
                }
                disable_attributes(p);
            }
        } else {
            render_draw_fixed(d, mesh, material, glyph_bitmap, cursor, billboard, list, from_vbo, time);
        }
    }
    render_free_instance_list(list);
    release_noise_copies(d.caps);
}

}  // namespace

// NaN gives 0, and the ±9.2e18 limits keep the conversion to int64_t in range. For example, time
// 500 with offset 250.7 gives 750.
uint32_t render_object_time(uint32_t time, float time_offset) {
    float t = static_cast<float>(time) + time_offset;
    if (std::isnan(t)) return 0;
    if (t >= 9.2e18f) return UINT32_MAX;
    if (t <= -9.2e18f) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(t));
}

// Lays out at most 32 bytes of text. A drawn glyph sits at the cursor minus its offset, and the
// next starts width plus offset further on. For example, c 0, offset 1, width 5 places it at -1
// and the next at 5 - offset of the next glyph.
uint32_t render_layout_text(const Font* font, const char* text, const HandlePool* models, const HandlePool* materials,
                            RenderGlyph* out, float* end_cursor) {
    uint32_t n = 0;
    float c = 0.0f;
    size_t length = strnlen(text, 32);
    for (size_t k = 0; k < length; ++k) {
        // GLYPH_LEAD marks a two-byte character whose next byte picks the glyph. A lead in the
        // last of the 32 bytes reads 0 instead.
        uint8_t g = glyph_index(static_cast<uint8_t>(text[k]));
        if (g == GLYPH_LEAD) {
            ++k;
            g = glyph_index_utf8(k < 32 ? static_cast<uint8_t>(text[k]) : 0);
        }
        // Indices at or past FONT_GLYPHS are skipped without moving the cursor.
        if (g >= FONT_GLYPHS) continue;
        c = c - font->offset[g];
        // A glyph without a mesh only advances, by width minus its offset.
        if (!pool_item<Mesh>(font->model[g], models)) {
            c = c + font->width[g];
            continue;
        }
        if (!pool_item<Material>(font->material[g], materials)) continue;
        // At most 32 glyphs are stored. Later drawable glyphs still move the cursor and
        // end_cursor.
        if (n < 32) out[n++] = RenderGlyph{g, c};
        c = c + font->width[g] + font->offset[g];
    }
    if (end_cursor) *end_cursor = c;
    return n;
}

// The starting single-instance list counts nothing against the budget (counted 0). Only
// manipulator output is counted. Returns null on failure.
InstanceList* render_instance_list(const float values[9], Budget* budget) {
    InstanceList* list = static_cast<InstanceList*>(std::malloc(sizeof(InstanceList)));
    if (!list) return nullptr;
    list->items = static_cast<float*>(std::malloc(9 * sizeof(float)));
    if (!list->items) {
        std::free(list);
        return nullptr;
    }
    std::memcpy(list->items, values, 9 * sizeof(float));
    list->count = 1;
    list->counted = 0;
    list->budget = budget;
    return list;
}

// Gives back exactly the bytes the list took, then frees its items and itself.
void render_free_instance_list(InstanceList* list) {
    if (!list) return;
    budget_give(list->budget, list->counted);
    std::free(list->items);
    std::free(list);
}

// Built once and kept on the mesh. For example, triangle (0,1,2) gives 0,1,1,2,2,0. A mesh with no
// triangles still gets a one-element array, so the build is not repeated.
void render_build_line_indices(Mesh* mesh) {
    if (mesh->line_indices) return;
    uint32_t triangles = mesh->index_count / 3;
    size_t count = static_cast<size_t>(triangles) * 6;
    uint16_t* lines = static_cast<uint16_t*>(std::malloc(count ? count * sizeof(uint16_t) : sizeof(uint16_t)));
    if (!lines) return;
    for (uint32_t t = 0; t < triangles; ++t) {
        uint16_t a = mesh->indices[3 * t], b = mesh->indices[3 * t + 1], c = mesh->indices[3 * t + 2];
        uint16_t* o = &lines[6 * static_cast<size_t>(t)];
        o[0] = a, o[1] = b, o[2] = b, o[3] = c, o[4] = c, o[5] = a;
    }
    mesh->line_indices = lines;
}

void render_draw_scene(Scene* scene, Demo* demo, uint32_t time, float yaw, float roll, float pitch, const GlCaps* caps,
                       uint8_t use_glsl) {
    // Noise state is cleared at the start of each scene, so no earlier copy is taken for this
    // scene's meshes.
    render_noise_positions = nullptr;
    render_noise_normals = nullptr;
    render_noise_vbos[0] = render_noise_vbos[1] = 0;
    if (!scene || !scene->objects || !demo || !caps) return;
    HandlePool* const materials = demo->materials;
    HandlePool* const variables = demo->variables;
    HandlePool* const models = demo->models;
    const RenderSceneDraw d = {demo, yaw, roll, pitch, caps, use_glsl};
    const uint32_t count = scene->objects->count;
    // Objects are addressed by 1-based position and drawn in that order.
    for (uint32_t position = 1; position <= count; ++position) {
        const SceneObject* object = pool8_item_at<SceneObject>(position, scene->objects);
        if (!object) continue;
        const uint32_t t = render_object_time(time, object->time_offset);
        // Visibility slot 0 means always drawn. Otherwise the value must be at least 1, and NaN
        // hides the object.
        if (object->visibility != 0 && !(variable_evaluate_slot(variables, object->visibility, t) >= 1.0f)) continue;
        const bool genmesh = object->type == OBJECT_GENMESH;
        // Types past OBJECT_TEXT are skipped. A Model or Genmesh needs an object and a material,
        // and text needs a font.
        if (object->type > OBJECT_TEXT) continue;
        if (object->type != OBJECT_TEXT && (object->object == 0 || object->material == 0)) continue;
        if (object->type == OBJECT_TEXT && object->font == 0) continue;
        // The warm-up frame draws the mesh as it is: its generators keep their state.
        if (genmesh && !(render_state.flags & RENDER_WARM_UP))
            genmesh_update(object->object, demo->genmeshes, variables, t);
        // Value i is evaluated as a variable when bit i of dynamic_mask is set.
        float values[9];
        for (int i = 0; i < 9; ++i)
            values[i] = variable_value(object->values[i], (object->dynamic_mask >> i) & 1, variables, t);
        if (genmesh) {
            draw_genmesh(object, values, t, d);
        } else if (object->type == OBJECT_MODEL) {
            Mesh* mesh = pool_item<Mesh>(object->object, models);
            if (!mesh) continue;
            draw_mesh(object, mesh, pool_item<Material>(object->material, materials), nullptr, 0.0f, values, t, d);
        } else {
            const Font* font = pool_item<Font>(object->font, demo->fonts);
            if (!font) continue;
            RenderGlyph glyphs[32];
            // Each glyph's cursor shifts its copy of the object's instances along x.
            uint32_t n = render_layout_text(font, object->text, models, materials, glyphs, nullptr);
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t g = glyphs[i].glyph;
                Mesh* mesh = pool_item<Mesh>(font->model[g], models);
                Material* material = pool_item<Material>(font->material[g], materials);
                // The mesh and material are present because layout skipped glyphs lacking them. A
                // Bitmap is optional.
                const Bitmap* bitmap = font->bitmap[g] != 0
                                           ? pool_item<Bitmap>(static_cast<uint32_t>(font->bitmap[g]), demo->bitmaps)
                                           : nullptr;
                draw_mesh(object, mesh, material, bitmap, glyphs[i].cursor, values, t, d);
            }
        }
    }
}
