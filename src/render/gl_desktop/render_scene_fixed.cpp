// Scene drawing on the fixed-function path: vertex and normal client arrays
// or buffer objects, the Material's one or two passes, the modelview loaded
// per instance.
#include <cstring>

#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "render/render_scene_internal.h"
#include "vtgl.h"

namespace {

// For each of the three texture slots that holds a texture, has no coordinate generation and has
// no coordinate array from this mesh, turns off that unit's client coordinate array, so the draw
// reads no texture coordinates for that unit.
void switch_off_missing_texcoords_fixed(const Material* m) {
    const uint32_t slots[3] = {m->texture1, m->texture2, m->texture3};
    for (int k = 0; k < 3; ++k) {
        if (!slots[k] || m->cgenmode[k] != TEXGEN_NONE || render_texcoord_arrays[k]) continue;
        glClientActiveTexture(GL_TEXTURE0 + k);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

// The passes of a Material on the fixed-function path; a missing plan is a
// single pass.
int material_passes(Material* m, Material* passes[2]) {
    const Multipass* plan = m->multipass;
    if (!plan || plan->single) {
        passes[0] = m;
        return 1;
    }
    // The count is read as a signed byte, so a stored value above 127 is negative and yields zero
    // passes. At most two passes are taken, and null entries are skipped: a count of 2 with
    // pass[0] null gives one pass.
    int count = static_cast<int8_t>(plan->pass_count);
    int n = 0;
    for (int i = 0; i < count && i < 2; ++i)
        if (plan->pass[i]) passes[n++] = plan->pass[i];
    return n;
}

// The view alone as the modelview, so the material code places its lights
// in world coordinates (before every pass, the second one included).
void load_view_as_modelview() {
    // The model matrix must become the identity before mat_update_modelview recomputes the
    // product, so the modelview loaded into GL is the view alone.
    std::memcpy(mat_model, mat_identity, sizeof mat_model);
    mat_update_modelview();
    mat_load_fixed(MAT_MODELVIEW);
}

}  // namespace

void render_draw_fixed(const RenderSceneDraw& d, Mesh* mesh, Material* material, const Bitmap* glyph_bitmap,
                       float cursor, bool billboard, const InstanceList* list, bool from_vbo, uint32_t time) {
    // A copy, so the vbo flag can follow this draw's source for material_apply_fixed without
    // changing the shared caps.
    GlCaps caps = *d.caps;
    caps.vbo = from_vbo ? 1 : 0;
    const bool noise = render_noise_positions != nullptr;
    const bool noise_vbo = noise && render_noise_vbos[0] != 0;
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Buffer objects are used only when the mesh is drawn from them and any noise copies also have
    // buffers; otherwise every array comes from client memory.
    if (from_vbo && (!noise || noise_vbo)) {
        glBindBuffer(GL_ARRAY_BUFFER, noise ? render_noise_vbos[0] : mesh->vbo_positions);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, noise ? render_noise_vbos[1] : mesh->vbo_normals);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->vbo_indices);
        render_fill_texcoord_vbos(mesh);
    } else {
        // When the driver uses buffers but this draw does not, the bindings are cleared so the
        // pointers below are read as addresses rather than offsets.
        if (d.caps->vbo == 1) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        glVertexPointer(3, GL_FLOAT, 0, noise ? render_noise_positions : mesh->positions);
        glNormalPointer(GL_FLOAT, 0, noise ? render_noise_normals : mesh->normals);
        render_fill_texcoord_arrays(mesh);
    }
    // The same test as the branch above, which decides between a null index offset and the mesh's
    // own index array.
    const bool element_buffer = from_vbo && (!noise || noise_vbo);
    Material* passes[2];
    int count = material_passes(material, passes);
    for (int k = 0; k < count; ++k) {
        // Reloaded before every pass because the instance loop leaves the last instance's
        // modelview loaded.
        load_view_as_modelview();
        material_apply_fixed(passes[k], d.demo, time, d.yaw, d.pitch, &caps);
        if (!element_buffer) switch_off_missing_texcoords_fixed(passes[k]);
        // Bound after the material is applied, so the glyph texture replaces whatever the material
        // put on unit 0.
        if (glyph_bitmap) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, glyph_bitmap->texture);
        }
        for (uint32_t i = 0; i < list->count; ++i) {
            // Each instance takes nine entries of the list.
            render_instance_model_matrix(&list->items[9 * i], cursor, billboard, d);
            mat_update_modelview();
            mat_load_fixed(MAT_MODELVIEW);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->index_count), GL_UNSIGNED_SHORT,
                           element_buffer ? nullptr : mesh->indices);
        }
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
