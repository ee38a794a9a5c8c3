// Materials on the fixed-function path: the GL state of one pass (texture
// combiners, texture matrices and generation, lights, fog, blending).
#include <cstring>

#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "database/variable.h"
#include "vtgl.h"

namespace {

// One combiner setting: rgb function and sources, alpha function and
// sources. rgb_operand2 is the operand of rgb source 2.
struct CombineRow {
    GLenum rgb;
    // set_combiner writes only the first rgb_count entries of rgb_source, so the zeros after them
    // are padding and never reach GL.
    uint8_t rgb_count;
    GLenum rgb_source[3];
    // Used only when rgb_count is 3; operands 0 and 1 are always GL_SRC_COLOR.
    GLenum rgb_operand2;
    GLenum alpha;
    // Likewise only the first alpha_count entries of alpha_source are written, and every alpha
    // operand is GL_SRC_ALPHA.
    uint8_t alpha_count;
    GLenum alpha_source[2];
};

// Indexed by the material's function for unit 0; a function of 4 or more leaves unit 0's combiner
// as the last material set it. Row 1, for example, modulates colour but takes alpha from the
// texture alone.
const CombineRow kUnit0[4] = {
    {GL_MODULATE, 2, {GL_PRIMARY_COLOR, GL_TEXTURE, 0}, GL_SRC_COLOR, GL_MODULATE, 2, {GL_PRIMARY_COLOR, GL_TEXTURE}},
    {GL_MODULATE, 2, {GL_PRIMARY_COLOR, GL_TEXTURE, 0}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_REPLACE, 1, {GL_TEXTURE, 0, 0}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_ADD, 2, {GL_PRIMARY_COLOR, GL_TEXTURE, 0}, GL_SRC_COLOR, GL_ADD, 2, {GL_PRIMARY_COLOR, GL_TEXTURE}},
};

// Indexed by the function for unit 1, where GL_PREVIOUS is unit 0's result. Rows 3 and 4 compute
// texture*c + previous*(1-c) with c taken from the primary colour: per channel in row 3, from its
// alpha in row 4.
const CombineRow kUnit1[6] = {
    {GL_ADD, 2, {GL_TEXTURE, GL_PREVIOUS, 0}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_MODULATE, 2, {GL_PREVIOUS, GL_TEXTURE, 0}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_DOT3_RGB, 2, {GL_TEXTURE, GL_PREVIOUS, 0}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_INTERPOLATE, 3, {GL_TEXTURE, GL_PREVIOUS, GL_PRIMARY_COLOR}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_INTERPOLATE, 3, {GL_TEXTURE, GL_PREVIOUS, GL_PRIMARY_COLOR}, GL_SRC_ALPHA, GL_REPLACE, 1, {GL_TEXTURE, 0}},
    {GL_ADD, 2, {GL_TEXTURE, GL_PREVIOUS, 0}, GL_SRC_COLOR, GL_REPLACE, 1, {GL_PREVIOUS, 0}},
};

// Slot i of each table names source or operand i, so the loops in set_combiner can write argument
// i directly.
const GLenum kSourceRgb[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
const GLenum kOperandRgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
const GLenum kSourceAlpha[2] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA};
const GLenum kOperandAlpha[2] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA};

// Writes into the environment of the currently active texture unit.
void env(GLenum name, GLenum value) { glTexEnvi(GL_TEXTURE_ENV, name, static_cast<GLint>(value)); }

// Every field is written after GL_COMBINE is selected; argument slots past the counts keep
// whatever an earlier material left, which the chosen functions do not read.
void set_combiner(const CombineRow& row) {
    env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    env(GL_COMBINE_RGB, row.rgb);
    for (int i = 0; i < row.rgb_count; ++i) {
        env(kSourceRgb[i], row.rgb_source[i]);
        // i reaches 2 only for three-argument rows such as GL_INTERPOLATE.
        env(kOperandRgb[i], i == 2 ? row.rgb_operand2 : GL_SRC_COLOR);
    }
    env(GL_COMBINE_ALPHA, row.alpha);
    for (int i = 0; i < row.alpha_count; ++i) {
        env(kSourceAlpha[i], row.alpha_source[i]);
        env(kOperandAlpha[i], GL_SRC_ALPHA);
    }
}

// Unit 2 adds colour x texture to the previous units, with whichever
// combiner extension the card has.
void set_unit2_combiner(uint8_t function, const GlCaps* caps) {
    // Any other function leaves unit 2's environment untouched.
    if (function != COMBINE3_ADD_COLOR) return;
    // With combine4, GL_ADD gives Arg0*Arg1 + Arg2*Arg3; Arg3 is the alpha of the constant white,
    // 1, so the result is texture*colour + previous.
    if (caps->nv_combine4) {
        static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        env(GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
        env(GL_COMBINE_RGB, GL_ADD);
        env(GL_SOURCE0_RGB, GL_TEXTURE);
        env(GL_OPERAND0_RGB, GL_SRC_COLOR);
        env(GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        env(GL_OPERAND1_RGB, GL_SRC_COLOR);
        env(GL_SOURCE2_RGB, GL_PREVIOUS);
        env(GL_OPERAND2_RGB, GL_SRC_COLOR);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
        env(GL_SOURCE3_RGB_NV, GL_CONSTANT);
        env(GL_OPERAND3_RGB_NV, GL_SRC_ALPHA);
    } else if (caps->ati_combine3) {
        env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
        env(GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);
        env(GL_SOURCE0_RGB, GL_TEXTURE);
        env(GL_OPERAND0_RGB, GL_SRC_COLOR);
        env(GL_SOURCE1_RGB, GL_PREVIOUS);
        env(GL_OPERAND1_RGB, GL_SRC_COLOR);
        env(GL_SOURCE2_RGB, GL_PRIMARY_COLOR);
        env(GL_OPERAND2_RGB, GL_SRC_COLOR);
    } else {
        // Without either extension the colour factor is dropped: texture + previous.
        env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
        env(GL_COMBINE_RGB, GL_ADD);
        env(GL_SOURCE0_RGB, GL_TEXTURE);
        env(GL_OPERAND0_RGB, GL_SRC_COLOR);
        env(GL_SOURCE1_RGB, GL_PREVIOUS);
        env(GL_OPERAND1_RGB, GL_SRC_COLOR);
    }
}

// Both server and client units are switched so the later coordinate-array calls land on the same
// unit as the texture state.
void select_unit(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glClientActiveTexture(GL_TEXTURE0 + unit);
}

// Texture generation and the unit's combiner are left as they were.
void disable_unit() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The unit's coordinate array on the current mesh's coordinates for it.
void point_at_mesh_texcoords(int k, const GlCaps* caps) {
    // With buffers, the pointer is offset 0 into the texcoord buffer just bound, and that buffer
    // stays bound to GL_ARRAY_BUFFER afterwards.
    if (caps->vbo == 1) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, render_texcoord_vbos[k]);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    } else if (render_texcoord_arrays[k]) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, render_texcoord_arrays[k]);
    } else {
        // A mesh without coordinates for this unit: no array to read.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // With no array and no generation every vertex uses the coordinate (0, 0).
        glMultiTexCoord2f(GL_TEXTURE0 + k, 0.0f, 0.0f);
    }
}

// Expects unit k already active through select_unit; sets targets, wrap, coordinate source,
// texture matrix and combiner in that order.
void set_up_unit(int k, GLuint name, bool cube, const Material* m, float yaw, float pitch, const GlCaps* caps) {
    // Enabled even for cube maps; when both targets are on, the cube target wins, so 2D stays on
    // as the fallback.
    glEnable(GL_TEXTURE_2D);
    // Unit 2 switches the cube target like units 0 and 1, so that a cube map
    // there is sampled rather than a stale 2D texture.
    if (cube) {
        glEnable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    } else {
        glDisable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_2D, name);
    }

    // Other wrap modes keep the texture's own wrap parameters.
    if (m->wrapmode[k] == WRAP_REPEAT || m->wrapmode[k] == WRAP_CLAMP) {
        GLint wrap = m->wrapmode[k] == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }

    switch (m->cgenmode[k]) {
        // Coordinates come from generation, so the array is switched off; R stays off since a
        // sphere map needs only S and T.
        case TEXGEN_SPHERE:
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            break;
        // Reflection vectors need S, T and R for a cube lookup.
        case TEXGEN_REFLECTION:
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glEnable(GL_TEXTURE_GEN_R);
            break;
        case TEXGEN_NONE:
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            point_at_mesh_texcoords(k, caps);
            break;
        default:
            // Generation stays as the last material left it, but an array
            // still on is repointed at this mesh's coordinates: the one bound
            // belongs to the mesh drawn before, which may be shorter.
            if (glIsEnabled(GL_TEXTURE_COORD_ARRAY)) point_at_mesh_texcoords(k, caps);
            break;
    }

    // Reset for every unit so one unit's rotation never carries into the next.
    std::memcpy(mat_texture, mat_identity, sizeof(mat_texture));
    // The half-unit shifts around the turn make it rotate about the texture's centre rather than
    // its corner.
    if (m->rotation[k]) {
        mat_translate_texture(0.5f, 0.5f, 0.0f);
        mat_rotate_z(-yaw, MAT_TEXTURE);
        mat_translate_texture(-0.5f, -0.5f, 0.0f);
    } else if (cube) {
        mat_rotate_y(-yaw, MAT_TEXTURE);
        mat_rotate_x(-pitch, MAT_TEXTURE);
    }
    // Goes to the active unit's texture stack, after which modelview is current again.
    mat_load_fixed(MAT_TEXTURE);

    uint8_t f = m->function[k];
    // Each unit has its own table; out-of-range functions leave the combiner unchanged.
    if (k == 0 && f < 4) set_combiner(kUnit0[f]);
    if (k == 1 && f < 6) set_combiner(kUnit1[f]);
    if (k == 2) set_unit2_combiner(f, caps);
}

// The three values of a Light starting at first: ambient (0), diffuse (3)
// or position (6), with the given fourth component.
void light_values(const Light* light, int first, float w, const HandlePool* variables, uint32_t time, GLfloat* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = variable_value(light->values[first + i], (light->dynamic_mask >> (first + i)) & 1, variables, time);
    out[3] = w;
}

// Position has w = 1, making a positional light, and GL transforms it by whatever modelview is
// current at this call.
void set_light(GLenum id, const Light* light, const HandlePool* variables, uint32_t time) {
    GLfloat v[4];
    light_values(light, 6, 1.0f, variables, time, v);
    glLightfv(id, GL_POSITION, v);
    light_values(light, 0, 1.0f, variables, time, v);
    glLightfv(id, GL_AMBIENT, v);
    light_values(light, 3, 1.0f, variables, time, v);
    glLightfv(id, GL_DIFFUSE, v);
}

}  // namespace

// Returns without touching GL when material or demo is null; a null caps acts as all-zero caps, so
// no buffers, no combine extensions and no unit 2.
void material_apply_fixed(Material* material, Demo* demo, uint32_t time, float yaw, float pitch, const GlCaps* caps) {
    if (!material || !demo) return;
    GlCaps none = {};
    if (!caps) caps = &none;
    const Material* m = material;

    ResolvedTextures tex;
    // Texture names and cube flags are resolved once here and indexed by unit below.
    material_resolve_textures(m, demo, time, caps->pbo, &tex);
    const HandlePool* lights = demo->lights;
    const HandlePool* variables = demo->variables;

    if (m->backface_culling)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    if (m->depth_test)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    if (m->normalization)
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);

    if (m->wireframe) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // A width GL refuses (not above 0) leaves the width as it was.
        float width = variable_value(m->linewidth, m->linewidth_dynamic, variables, time);
        if (width > 0.0f) glLineWidth(width);
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // Each channel is either its constant or its variable evaluated at time.
    glColor4f(variable_value(m->red, m->red_dynamic, variables, time),
              variable_value(m->green, m->green_dynamic, variables, time),
              variable_value(m->blue, m->blue_dynamic, variables, time),
              variable_value(m->alpha, m->alpha_dynamic, variables, time));

    // Blend functions past BLEND_SUBTRACT keep the previous blend state. row[0] is the equation,
    // applied only when EXT_blend_subtract exists; row[1] and row[2] are the source and
    // destination factors. GL_BLEND itself is not switched here.
    if (m->blend_function <= BLEND_SUBTRACT) {
        const uint32_t* row = material_blend[m->blend_function];
        if (GLEW_EXT_blend_subtract) glBlendEquationEXT(row[0]);
        glBlendFunc(row[1], row[2]);
    }

    // A zero handle means no light. The second light is considered only with a first one; with
    // lighting off, GL_LIGHT1 and GL_LIGHT2 are left as they were.
    const Light* light1 = m->light1 ? pool_item<Light>(m->light1, lights) : nullptr;
    if (light1) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
        set_light(GL_LIGHT1, light1, variables, time);
        const Light* light2 = m->light2 ? pool_item<Light>(m->light2, lights) : nullptr;
        if (light2) {
            glEnable(GL_LIGHT2);
            set_light(GL_LIGHT2, light2, variables, time);
        } else {
            glDisable(GL_LIGHT2);
        }
    } else {
        glDisable(GL_LIGHTING);
    }

    // The hint changes only for the fastest and nicest types; other fog types keep the earlier
    // hint.
    if (m->fogtype != FOG_OFF) {
        glEnable(GL_FOG);
        glFogf(GL_FOG_MODE, 9729.0f);
        if (m->fogtype == FOG_FASTEST) glHint(GL_FOG_HINT, GL_FASTEST);
        if (m->fogtype == FOG_NICEST) glHint(GL_FOG_HINT, GL_NICEST);
        GLfloat color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Fog colour is white unless a fog Light is named, whose diffuse triple then supplies it.
        const Light* fog = m->fogcolor ? pool_item<Light>(m->fogcolor, lights) : nullptr;
        if (fog) light_values(fog, 3, 1.0f, variables, time, color);
        glFogfv(GL_FOG_COLOR, color);
        glFogf(GL_FOG_START, variable_value(m->fogstart, m->fogstart_dynamic, variables, time));
        glFogf(GL_FOG_END, variable_value(m->fogend, m->fogend_dynamic, variables, time));
    } else {
        glDisable(GL_FOG);
    }

    // Units chain: unit 1 is used only with texture1, unit 2 only with all three, so a gap
    // switches off every later unit.
    select_unit(0);
    if (m->texture1)
        set_up_unit(0, tex.name[0], tex.cube[0], m, yaw, pitch, caps);
    else
        disable_unit();

    select_unit(1);
    if (m->texture1 && m->texture2)
        set_up_unit(1, tex.name[1], tex.cube[1], m, yaw, pitch, caps);
    else
        disable_unit();

    // With two or fewer units, unit 2 is never touched and unit 1 stays active on return.
    if (caps->texture_units <= 2) return;
    select_unit(2);
    if (m->texture1 && m->texture2 && m->texture3)
        set_up_unit(2, tex.name[2], tex.cube[2], m, yaw, pitch, caps);
    else
        disable_unit();
}
