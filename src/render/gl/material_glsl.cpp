// Material state on the GLSL path: the GL state outside the shaders, the
// program, textures with their coordinate arrays, and the Material's uniforms.
#include <cstring>

#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "database/variable.h"
#include "vtgl.h"

const uint32_t material_blend[5][3] = {
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_FUNC_ADD, GL_ONE, GL_ONE},
    {GL_FUNC_ADD, GL_ONE, GL_ZERO},
    {GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
};

namespace {

// The own program, or the generated program of the Material it shares.
const GlslProgram* program_in_use(const Material* m, const HandlePool* materials) {
    if (m->enable_glsl) return &m->custom;
    const GlslProgram* own = m->generated;
    if (!own || !own->shared_from) return own;
    const Material* target = pool_item<Material>(own->shared_from, materials);
    return target ? target->generated : nullptr;
}

const GlslProgram* own_program(const Material* m) { return m->enable_glsl ? &m->custom : m->generated; }

void set_blend(uint8_t function) {
    if (function > BLEND_SUBTRACT) return;
    glBlendEquation(material_blend[function][0]);
    glBlendFunc(material_blend[function][1], material_blend[function][2]);
}

}  // namespace

const GlslProgram* material_program_in_use(const Material* material, const HandlePool* materials) {
    if (!material) return nullptr;
    const GlslProgram* p = program_in_use(material, materials);
    if (!p || !p->program || !p->linked) return nullptr;
    return p;
}

void material_apply_glsl(Material* material, Demo* demo, uint32_t time, float yaw, float pitch, const GlCaps* caps) {
    if (!material || !demo) return;
    Material* m = material;
    const HandlePool* variables = demo->variables;
    ResolvedTextures tex;
    std::memset(&tex, 0, sizeof tex);
    material_resolve_textures(m, demo, time, 0, &tex);

    if (m->backface_culling) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (m->depth_test) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (m->wireframe) {
        // A width GL refuses (not above 0) leaves the width as it was.
        float width = variable_value(m->linewidth, m->linewidth_dynamic == 1, variables, time);
        if (width > 0.0f) glLineWidth(width);
    }
    set_blend(m->blend_function);

    // A program that never linked is not drawn with: nothing stays current,
    // and material_program_in_use tells the caller to skip the object.
    const GlslProgram* use = material_program_in_use(m, demo->materials);
    const GlslProgram* own = own_program(m);
    if (!use || !own) {
        glUseProgram(0);
        return;
    }
    glUseProgram(use->program);

    const uint32_t slots[3] = {m->texture1, m->texture2, m->texture3};
    for (int k = 0; k < 3; ++k) {
        if (!slots[k]) continue;
        glActiveTexture(GL_TEXTURE0 + k);
        glBindTexture(tex.cube[k] ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, tex.name[k]);
        if (m->wrapmode[k] == WRAP_REPEAT || m->wrapmode[k] == WRAP_CLAMP) {
            GLint wrap = m->wrapmode[k] == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        }
        // The buffer binding is kept as ever; a program without this unit's
        // coordinate input (the linker dropped it) has no array to feed.
        if (m->cgenmode[k] == TEXGEN_NONE) {
            const GLint location = use->texcoord_in_locations[k];
            const bool fed = location >= 0;
            if (fed) glEnableVertexAttribArray(static_cast<GLuint>(location));
            if (caps && caps->vbo == 1) {
                glBindBuffer(GL_ARRAY_BUFFER, render_texcoord_vbos[k]);
                if (fed) glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            } else {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                if (fed)
                    glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0,
                                          render_texcoord_arrays[k]);
            }
        }
        if (m->rotation[k]) {
            std::memcpy(mat_texture, mat_identity, sizeof mat_texture);
            mat_rotate_z(yaw, MAT_TEXTURE);
        } else if (tex.cube[k]) {
            std::memcpy(mat_texture, mat_identity, sizeof mat_texture);
            mat_rotate_x(pitch, MAT_TEXTURE);
            mat_rotate_y(yaw, MAT_TEXTURE);
        }
        if (use->texture_matrix_location != -1) {
            glUniformMatrix4fv(use->texture_matrix_location, 1, GL_FALSE, mat_texture);
        }
    }

    // Animated values from this Material's own Variables, also when the
    // program is another Material's.
    for (int k = 0; k < 24; ++k) {
        int32_t slot = own->uniform_variables[k];
        if (use->uniform_locations[k] == -1 || slot == 0) continue;
        glUniform1f(use->uniform_locations[k], variable_evaluate_slot(variables, slot, time));
    }

    const uint32_t light_slots[2] = {m->light1, m->light2};
    for (int j = 0; j < 2; ++j) {
        if (use->light_position_locations[j] == -1 || !light_slots[j]) continue;
        const Light* light = pool_item<Light>(light_slots[j], demo->lights);
        if (!light) continue;
        float xyz[3];
        for (int i = 0; i < 3; ++i) {
            xyz[i] = variable_value(light->values[6 + i], ((light->dynamic_mask >> (6 + i)) & 1) != 0, variables, time);
        }
        glUniform4f(use->light_position_locations[j], xyz[0], xyz[1], xyz[2], 1.0f);
    }
}
