/*
 * Tests check how material_apply_glsl turns a Material into GL state: which program is current,
 * uniform values, the texture matrix, light positions, blend, cull, depth and line-width state,
 * texture bindings and texture-coordinate attribute arrays. Each test gets a fresh 64x32 GL
 * context, new pools, full caps and reset matrices. build() generates a material's program text
 * and then either links it to a sharable program or compiles its own. apply() wraps the pools in a
 * Demo and calls material_apply_glsl. Results are read back through GL queries and pixel reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/glsl.h"
#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "vt_glsl_fixture.h"
#include "vt_test.h"

namespace {

struct ApplyFixture : ::testing::Test {
    VtGl gl;
    GlslPools pools;
    GlCaps caps;
    void SetUp() override {
        // ASSERT in SetUp stops the test before any GL call if no context could be opened.
        ASSERT_TRUE(vt_test_gl_open(&gl, 64, 32));
        pools = glsl_pools_create();
        caps = vt_test_full_caps();
        // The matrix globals such as mat_texture are overwritten by some tests, so they are reset
        // here before each test.
        mat_reset();
    }
    void TearDown() override {
        // Pools are destroyed while the context is still open, the reverse of the order SetUp
        // used.
        glsl_pools_destroy(&pools);
        vt_test_gl_close(&gl);
    }
    void build(Material* m) {
        glsl_generate(m, pools.lights, pools.vttextures);
        // glsl_find_shared searches the material pool for an existing program this material can
        // reuse; it returns a nonzero material slot on a match. A program is compiled only when
        // there is no match, so a sharing material has no GL program of its own.
        m->generated->shared_from = glsl_find_shared(pools.materials, m);
        if (!m->generated->shared_from) glsl_compile(m, GLSL_GENERATED);
    }
    void apply(Material* m, uint32_t time = 100, float yaw = 0, float pitch = 0) {
        // The Demo is formed from the pools on every call, so pool entries added after an earlier
        // apply are still seen.
        Demo demo = glsl_pools_demo(pools);
        material_apply_glsl(m, &demo, time, yaw, pitch, &caps);
    }
    uint16_t add_bitmap(GLuint texture) {
        // Two levels of indirection: a Bitmap pool entry holds the GL texture name, and the
        // returned vttexture slot points at that entry; Material texture fields take the vttexture
        // slot.
        uint16_t slot = pool_add(pools.bitmaps);
        pool_item<Bitmap>(slot, pools.bitmaps)->texture = texture;
        return glsl_add_vttexture(&pools, VTTEX_BITMAP, slot);
    }
    uint16_t add_cubemap(GLuint texture) {
        uint16_t slot = pool_add(pools.cubemaps);
        pool_item<Cubemap>(slot, pools.cubemaps)->texture = texture;
        return glsl_add_vttexture(&pools, VTTEX_CUBEMAP, slot);
    }
};

GLint get_int(GLenum what) {
    // Sentinel value that is left in place if the query fails, so a failed query cannot pass for a
    // real 0.
    GLint v = -12345;
    glGetIntegerv(what, &v);
    return v;
}

GLuint new_texture(GLenum target) {
    GLuint t = 0;
    // Makes a 1x1 white texture; a cube map needs all six faces, whose targets are consecutive
    // from POSITIVE_X.
    glGenTextures(1, &t);
    glBindTexture(target, t);
    const uint8_t px[4] = {255, 255, 255, 255};
    if (target == GL_TEXTURE_CUBE_MAP) {
        for (int f = 0; f < 6; ++f) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        }
    } else {
        glTexImage2D(target, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }
    // Unbinds again so that any binding seen later must have been made by the code under test.
    glBindTexture(target, 0);
    return t;
}

float uniform_value(GLuint program, GLint location) {
    // Sentinel value; only one float is read, so this helper is used only on float uniforms.
    float v = -999.0f;
    glGetUniformfv(program, location, &v);
    return v;
}

void expect_matrix(const float* got, const float* want, const char* what) {
    // Allows 1e-6 per element; the message names the case and the element index.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " element " << i;
}

// A custom pair that keeps TextureMatrix and both light positions active.
const char* const kMatrixVertex =
    "attribute vec4 Position;\nuniform mat4 TextureMatrix;\nuniform vec4 LightPosition1;\n"
    "uniform vec4 LightPosition2;\nuniform float u1;\nvarying vec4 c;\n"
    "void main(void) { c = TextureMatrix * vec4(1.0) + LightPosition1 + LightPosition2 + vec4(u1);"
    " gl_Position = Position; }";
const char* const kMatrixFragment = "varying vec4 c;\nvoid main(void) { gl_FragColor = c; }";

}  // namespace

using GlslMaterial = ApplyFixture;

// a and b differ only in their red constant, so b shares a's program; each apply must still write
// that material's own value.
TEST_F(GlslMaterial, SharingMaterialsUseTheTargetProgramWithTheirOwnVariables) {
    uint16_t slot_a = 0;
    Material* a = glsl_add_material(&pools, &slot_a);
    Material* b = glsl_add_material(&pools);
    // A red_dynamic of 1 makes red come from a uniform fed from red.slot; the test reads it at
    // uniform_locations[0].
    a->red_dynamic = b->red_dynamic = 1;
    a->red.slot = glsl_add_constant(&pools, 0.875f);
    b->red.slot = glsl_add_constant(&pools, 0.25f);
    build(a);
    build(b);
    // The sharing target is the slot that glsl_add_material reported for a.
    ASSERT_EQ(b->generated->shared_from, slot_a);
    const GlslProgram* p = a->generated;
    // Clearing the current program first proves that apply itself makes the shared program
    // current.
    glUseProgram(0);
    apply(a);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(p->program));
    EXPECT_FLOAT_EQ(uniform_value(p->program, p->uniform_locations[0]), 0.875f);
    glUseProgram(0);
    apply(b);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(p->program));
    EXPECT_FLOAT_EQ(uniform_value(p->program, p->uniform_locations[0]), 0.25f);
    // For a sharing material, material_program_in_use resolves to the target's program, not to b's
    // own generated record.
    EXPECT_EQ(material_program_in_use(b, pools.materials), p);
}

// The strongest check: both draw with one GL program, each in its own red.
TEST_F(GlslMaterial, TwoSharingMaterialsDrawTheirOwnColour) {
    Material* a = glsl_add_material(&pools);
    Material* b = glsl_add_material(&pools);
    for (Material* m : {a, b}) {
        m->red_dynamic = 1;
        m->green.f = 0.0f;
        m->blue.f = 0.5f;
        m->alpha.f = 1.0f;
        m->blend_function = BLEND_OPAQUE;
    }
    a->red.slot = glsl_add_constant(&pools, 1.0f);
    b->red.slot = glsl_add_constant(&pools, 0.25f);
    build(a);
    build(b);
    // Without sharing, the test would not show that one program draws two colours.
    ASSERT_NE(b->generated->shared_from, 0u);
    // A green clear means any pixel the rectangles miss would fail the green == 0 checks.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    apply(a);
    const GlslProgram* pa = material_program_in_use(a, pools.materials);
    ASSERT_NE(pa, nullptr);
    // In the 64x32 target this rectangle covers the left half, sampled at x 16; the second one
    // covers the right half, sampled at x 48.
    glsl_draw_rect(pa, -1, -1, 0, 1);
    apply(b);
    const GlslProgram* pb = material_program_in_use(b, pools.materials);
    ASSERT_EQ(pb, pa);
    glsl_draw_rect(pb, 0, -1, 1, 1);
    std::vector<uint8_t> left = vt_test_read_rgb(16, 16, 1, 1);
    std::vector<uint8_t> right = vt_test_read_rgb(48, 16, 1, 1);
    // Expected bytes: red 1.0 gives 255; blue 0.5 gives 127.5, hence the tolerance around 128; b's
    // red 0.25 gives 63.75, about 64.
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_NEAR(left[2], 128, 1);
    EXPECT_NEAR(right[0], 64, 1);
    EXPECT_EQ(right[1], 0);
    EXPECT_NEAR(right[2], 128, 1);
}

TEST_F(GlslMaterial, AUniformSlotNamingNoVariableFeedsZero) {
    Material* m = glsl_add_material(&pools);
    m->red_dynamic = 1;
    // Neither 999 nor -5 names a Variable in the pool.
    m->red.slot = 999;  // no such Variable
    m->green_dynamic = 1;
    m->green.slot = -5;
    build(m);
    const GlslProgram* p = m->generated;
    ASSERT_EQ(p->linked, 1);
    glUseProgram(p->program);
    // Presetting 0.7 proves that apply actively writes 0 and does not just leave the uniform
    // alone.
    glUniform1f(p->uniform_locations[0], 0.7f);
    glUniform1f(p->uniform_locations[1], 0.7f);
    apply(m);
    EXPECT_EQ(uniform_value(p->program, p->uniform_locations[0]), 0.0f);
    EXPECT_EQ(uniform_value(p->program, p->uniform_locations[1]), 0.0f);
}

// A custom program's own slot 0 is not fed; the others are.
TEST_F(GlslMaterial, CustomProgramFeedsItsOwnSlots) {
    Material* m = glsl_add_material(&pools);
    glsl_set_custom(m, kMatrixVertex, kMatrixFragment);
    glsl_compile(m, GLSL_CUSTOM);
    ASSERT_EQ(m->custom.linked, 1) << m->custom.info_log;
    const GlslProgram* p = &m->custom;
    // With uniform_variables[0] at its initial value, the preset 0.5 survives apply. Once it names
    // a 3.0 constant, apply writes 3.0.
    glUniform1f(p->uniform_locations[0], 0.5f);
    apply(m);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(p->program));
    EXPECT_EQ(uniform_value(p->program, p->uniform_locations[0]), 0.5f);
    m->custom.uniform_variables[0] = glsl_add_constant(&pools, 3.0f);
    apply(m);
    EXPECT_EQ(uniform_value(p->program, p->uniform_locations[0]), 3.0f);
}

TEST_F(GlslMaterial, TextureMatrixFollowsRotationAndCubeMaps) {
    GLuint flat = new_texture(GL_TEXTURE_2D);
    GLuint cube = new_texture(GL_TEXTURE_CUBE_MAP);
    // Expected matrices are built with the same mat_* calls on mat_texture. Rotation cases use
    // only a z rotation by yaw; a cube reflection without rotation uses x by pitch, then y by yaw.
    const float yaw = 30.0f, pitch = -20.0f;
    float want_rz[16], want_cube[16], preset[16];
    std::memcpy(mat_texture, mat_identity, sizeof mat_texture);
    mat_rotate_z(yaw, MAT_TEXTURE);
    std::memcpy(want_rz, mat_texture, sizeof want_rz);
    std::memcpy(mat_texture, mat_identity, sizeof mat_texture);
    mat_rotate_x(pitch, MAT_TEXTURE);
    mat_rotate_y(yaw, MAT_TEXTURE);
    std::memcpy(want_cube, mat_texture, sizeof want_cube);
    // Preset values 0.5 to 15.5 differ from any rotation matrix, so cases that must leave the
    // matrix alone show the preset both in the uniform and in mat_texture.
    for (int i = 0; i < 16; ++i) preset[i] = 0.5f + static_cast<float>(i);
    // Ensures the rotation really moves an off-diagonal element, so an identity matrix could not
    // pass for want_rz.
    ASSERT_GT(std::fabs(want_rz[1]), 0.1f);

    struct Case {
        const char* name;
        bool cube;
        uint8_t cgenmode, rotation;
        const float* want;
    };
    // Rotation wins over a cube reflection, while a 2D reflection and mesh coordinates leave the
    // matrix as it was.
    const Case cases[] = {
        {"2D sphere, rotation", false, TEXGEN_SPHERE, 1, want_rz},
        {"cube reflection, rotation", true, TEXGEN_REFLECTION, 1, want_rz},
        {"cube reflection", true, TEXGEN_REFLECTION, 0, want_cube},
        {"2D reflection", false, TEXGEN_REFLECTION, 0, preset},
        {"2D from the mesh", false, TEXGEN_NONE, 0, preset},
    };
    for (const Case& c : cases) {
        Material* m = glsl_add_material(&pools);
        m->texture1 = c.cube ? add_cubemap(cube) : add_bitmap(flat);
        m->cgenmode[0] = c.cgenmode;
        m->rotation[0] = c.rotation;
        glsl_set_custom(m, kMatrixVertex, kMatrixFragment);
        glsl_compile(m, GLSL_CUSTOM);
        ASSERT_EQ(m->custom.linked, 1) << m->custom.info_log;
        // apply writes mat_texture itself, which the second expect_matrix checks, so the preset is
        // restored before every case.
        std::memcpy(mat_texture, preset, sizeof mat_texture);
        apply(m, 100, yaw, pitch);
        float got[16];
        glGetUniformfv(m->custom.program, m->custom.texture_matrix_location, got);
        expect_matrix(got, c.want, c.name);
        expect_matrix(mat_texture, c.want, c.name);
    }
    // The last unit set up decides the one uniform.
    Material* m = glsl_add_material(&pools);
    // Unit 0 alone would give want_rz (sphere with rotation); expecting want_cube shows that unit
    // 1's cube reflection overrides it. A generated program is used here instead of the custom
    // pair.
    m->texture1 = add_bitmap(flat);
    m->texture2 = add_cubemap(cube);
    m->cgenmode[0] = TEXGEN_SPHERE;
    m->rotation[0] = 1;
    m->cgenmode[1] = TEXGEN_REFLECTION;
    build(m);
    ASSERT_EQ(m->generated->linked, 1) << m->generated->info_log;
    apply(m, 100, yaw, pitch);
    float got[16];
    glGetUniformfv(m->generated->program, m->generated->texture_matrix_location, got);
    expect_matrix(got, want_cube, "sphere then cube");
}

TEST_F(GlslMaterial, LightPositionsAreFedInWorldSpace) {
    // Elements 6 to 8 hold the position that is read back; elements 0 to 5 play no part in these
    // checks.
    const float v1[9] = {0, 0, 0, 1, 1, 1, 1.0f, 0.0f, 3.0f};
    const float v2[9] = {0, 0, 0, 1, 1, 1, -4.0f, 5.0f, -6.0f};
    // Bit 7 of the third argument goes with values[7], whose slot names a 2.5 constant; the test
    // expects that 2.5 as y in place of the stored 0.0.
    uint16_t l1 = glsl_add_light(&pools, v1, 1u << 7);
    pool_item<Light>(l1, pools.lights)->values[7].slot = glsl_add_constant(&pools, 2.5f);
    uint16_t l2 = glsl_add_light(&pools, v2);
    // Generated texts: light1 and light2 each.
    Material* m = glsl_add_material(&pools);
    m->light1 = l1;
    m->light2 = l2;
    build(m);
    const GlslProgram* p = m->generated;
    ASSERT_EQ(p->linked, 1);
    mat_translate_view(10, 20, 30);  // not applied: the shader takes it to eye space
    apply(m);
    float got[4];
    glGetUniformfv(p->program, p->light_position_locations[0], got);
    EXPECT_EQ(got[0], 1.0f);
    EXPECT_EQ(got[1], 2.5f);
    EXPECT_EQ(got[2], 3.0f);
    // The fourth component is expected to be 1 for both lights.
    EXPECT_EQ(got[3], 1.0f);
    glGetUniformfv(p->program, p->light_position_locations[1], got);
    EXPECT_EQ(got[0], -4.0f);
    EXPECT_EQ(got[1], 5.0f);
    EXPECT_EQ(got[2], -6.0f);
    EXPECT_EQ(got[3], 1.0f);

    // light2 only feeds LightPosition2 and leaves LightPosition1 alone; a
    // Light slot that names no Light feeds nothing.
    struct Case {
        uint32_t light1, light2;
        bool feeds1, feeds2;
    };
    // A light1 of 0 means no light, and 77 names no Light. Presetting 9s shows which uniforms
    // apply leaves untouched.
    const Case cases[] = {{0, l2, false, true}, {l1, 0, true, false}, {77, l2, false, true}};
    for (const Case& c : cases) {
        Material* own = glsl_add_material(&pools);
        own->light1 = c.light1;
        own->light2 = c.light2;
        glsl_set_custom(own, kMatrixVertex, kMatrixFragment);
        glsl_compile(own, GLSL_CUSTOM);
        ASSERT_EQ(own->custom.linked, 1);
        const GlslProgram* q = &own->custom;
        glUniform4f(q->light_position_locations[0], 9, 9, 9, 9);
        glUniform4f(q->light_position_locations[1], 9, 9, 9, 9);
        apply(own);
        glGetUniformfv(q->program, q->light_position_locations[0], got);
        EXPECT_EQ(got[0], c.feeds1 ? 1.0f : 9.0f);
        EXPECT_EQ(got[3], c.feeds1 ? 1.0f : 9.0f);
        glGetUniformfv(q->program, q->light_position_locations[1], got);
        EXPECT_EQ(got[0], c.feeds2 ? -4.0f : 9.0f);
        EXPECT_EQ(got[3], c.feeds2 ? 1.0f : 9.0f);
    }
}

TEST_F(GlslMaterial, SwitchesBlendAndLineWidthWithoutPolygonMode) {
    struct Case {
        uint8_t blend;
        GLint equation, src, dst;
    };
    // Values 5 and 200 are not known blend functions, so the GL_MAX and DST_COLOR/SRC_COLOR preset
    // must survive.
    const Case cases[] = {
        {BLEND_ALPHA, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BLEND_ADDITIVE, GL_FUNC_ADD, GL_ONE, GL_ONE},
        {BLEND_OPAQUE, GL_FUNC_ADD, GL_ONE, GL_ZERO},
        {BLEND_PREMULTIPLIED, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {BLEND_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
        {5, GL_MAX, GL_DST_COLOR, GL_SRC_COLOR},  // unchanged
        {200, GL_MAX, GL_DST_COLOR, GL_SRC_COLOR},
    };
    Material* base = glsl_add_material(&pools);
    build(base);
    int i = 0;
    for (const Case& c : cases) {
        Material* m = glsl_add_material(&pools);
        m->blend_function = c.blend;
        // Odd cases switch on culling and wireframe together; cases with bit 1 set use a
        // depth_test of 7, where any nonzero value is expected to enable the depth test.
        m->backface_culling = static_cast<uint8_t>(i & 1);
        m->depth_test = static_cast<uint8_t>((i & 2) ? 7 : 0);
        m->wireframe = static_cast<uint8_t>(i & 1);
        m->linewidth_dynamic = 1;
        m->linewidth.slot = glsl_add_constant(&pools, 2.0f + static_cast<float>(i));
        build(m);
        // The state is preset every round so each expected value has to come from apply.
        glBlendEquation(GL_MAX);
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        glLineWidth(1.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        apply(m);
        EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), c.equation) << int(c.blend);
        EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), c.src) << int(c.blend);
        EXPECT_EQ(get_int(GL_BLEND_DST_RGB), c.dst) << int(c.blend);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), (i & 1) ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), (i & 2) ? GL_TRUE : GL_FALSE);
        float width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        // Only wireframe materials get their dynamic width, 2 plus the case index; the others keep
        // the preset 1.0.
        EXPECT_EQ(width, (i & 1) ? 2.0f + static_cast<float>(i) : 1.0f);
        GLint mode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        // Polygon mode stays GL_POINT even for wireframe materials, so apply never sets it.
        EXPECT_EQ(mode[0], GL_POINT);
        ++i;
    }
}

// Slots 1 and 3 set, 2 empty: unit 1 untouched, unit 2 binds 2D name 0;
// mesh coordinates come from the buffers or client arrays of the scene.
TEST_F(GlslMaterial, TexturesAndCoordinateArraysPerUnit) {
    GLuint flat = new_texture(GL_TEXTURE_2D);
    GLuint third = new_texture(GL_TEXTURE_2D);
    GLuint other = new_texture(GL_TEXTURE_2D);
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    // The contents are zeros and do not matter; the test only compares the array addresses and
    // buffer names it registers.
    static float arrays[3][8] = {};
    for (int k = 0; k < 3; ++k) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[k]);
        glBufferData(GL_ARRAY_BUFFER, sizeof arrays[k], arrays[k], GL_STATIC_DRAW);
        render_texcoord_vbos[k] = buffers[k];
        render_texcoord_arrays[k] = arrays[k];
    }
    Material* m = glsl_add_material(&pools);
    m->texture1 = add_bitmap(flat);
    m->texture3 = add_bitmap(third);
    m->wrapmode[0] = WRAP_CLAMP;
    build(m);
    const GlslProgram* p = m->generated;
    ASSERT_EQ(p->linked, 1);
    ASSERT_NE(p->texcoord_in_locations[0], -1);
    const GLuint location = static_cast<GLuint>(p->texcoord_in_locations[0]);

    // Runs with vertex buffers first, then with client arrays, over the same material.
    for (int vbo = 1; vbo >= 0; --vbo) {
        caps.vbo = static_cast<uint8_t>(vbo);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, other);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, other);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_2D, flat);
        // Unit 0's texture starts at REPEAT, so the clamp read back afterwards must have been set
        // by WRAP_CLAMP in apply.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisableVertexAttribArray(location);
        apply(m);
        glGetError();
        // apply is expected to leave the last unit it set up active, unit 2.
        EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), 0);  // unit 2: slot 3 not resolved
        glActiveTexture(GL_TEXTURE1);
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(other));
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(flat));
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

        GLint enabled = 0, bound = -1, size = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        // A non-null preset catches a pointer query that writes nothing.
        void* pointer = reinterpret_cast<void*>(1);
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, 2);
        if (vbo) {
            EXPECT_EQ(bound, static_cast<GLint>(buffers[0]));
            EXPECT_EQ(pointer, nullptr);
            // The buffer for unit 0 feeds the attribute, yet the GL_ARRAY_BUFFER binding is left
            // at the last unit's buffer.
            EXPECT_EQ(get_int(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[2]));  // the last unit's
        } else {
            EXPECT_EQ(bound, 0);
            EXPECT_EQ(pointer, static_cast<void*>(arrays[0]));
            EXPECT_EQ(get_int(GL_ARRAY_BUFFER_BINDING), 0);
        }
    }
    // Restores the attribute and the global texcoord sources so later tests see no leftover
    // arrays.
    glDisableVertexAttribArray(location);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(3, buffers);
    for (int k = 0; k < 3; ++k) {
        render_texcoord_vbos[k] = 0;
        render_texcoord_arrays[k] = nullptr;
    }
}

// A cube map binds the cube target of its unit.
TEST_F(GlslMaterial, CubeMapsBindTheCubeTarget) {
    GLuint cube = new_texture(GL_TEXTURE_CUBE_MAP);
    Material* m = glsl_add_material(&pools);
    m->texture1 = add_cubemap(cube);
    m->cgenmode[0] = TEXGEN_REFLECTION;
    build(m);
    ASSERT_EQ(m->generated->linked, 1) << m->generated->info_log;
    apply(m);
    // With only one texture slot in use, apply is expected to finish with unit 0 active.
    EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(cube));
}

// An unusable program is never drawn with: nothing stays current and the
// scene drawing is told to skip the object.
TEST_F(GlslMaterial, UnusableProgramsLeaveNoProgramCurrent) {
    Material* good = glsl_add_material(&pools);
    build(good);
    ASSERT_EQ(good->generated->linked, 1);

    Material* broken = glsl_add_material(&pools);
    broken->texture1 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 1);
    // This material's program fails to link; the next material matches it and shares it, so
    // sharing alone must not make a broken program usable.
    broken->cgenmode[0] = TEXGEN_REFLECTION;  // vec3 against vec2: no link
    build(broken);
    ASSERT_EQ(broken->generated->linked, 0);
    Material* sharing_broken = glsl_add_material(&pools);
    sharing_broken->texture1 = broken->texture1;
    sharing_broken->cgenmode[0] = TEXGEN_REFLECTION;
    build(sharing_broken);
    ASSERT_NE(sharing_broken->generated->shared_from, 0u);

    Material* dangling = glsl_add_material(&pools);
    build(dangling);
    // A shared_from of 999 names no material.
    dangling->generated->shared_from = 999;
    Material* never_built = glsl_add_material(&pools);
    Material* custom_uncompiled = glsl_add_material(&pools);
    glsl_set_custom(custom_uncompiled, kMatrixVertex, kMatrixFragment);

    for (Material* m : {broken, sharing_broken, dangling, never_built, custom_uncompiled}) {
        // A usable program is current before each apply, and culling is off, so the checks show
        // that apply clears the program yet still applies culling.
        glUseProgram(good->generated->program);
        m->backface_culling = 1;
        glDisable(GL_CULL_FACE);
        apply(m);
        EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), 0);
        EXPECT_EQ(material_program_in_use(m, pools.materials), nullptr);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    }
    EXPECT_EQ(material_program_in_use(good, pools.materials), good->generated);
    Demo demo = glsl_pools_demo(pools);
    // A null material must not fail, and it resolves to no program.
    material_apply_glsl(nullptr, &demo, 0, 0, 0, &caps);
    EXPECT_EQ(material_program_in_use(nullptr, pools.materials), nullptr);
}

// A generated program draws its texture modulated by the colour, with the
// sampler on its unit and the coordinates fed from the scene's arrays.
TEST_F(GlslMaterial, GeneratedTextureDrawsModulated) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Expected result of the modulation: 128 times 1.0, 255 times 0.5 (127.5, about 128), and 64
    // times 1.0.
    const uint8_t texel[4] = {128, 255, 64, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The default minification filter uses mipmaps, and this texture has a single level, so it
    // would be incomplete without NEAREST.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Every vertex samples the centre of the 1x1 texture.
    static const float uv[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    render_texcoord_arrays[0] = uv;
    // With vbo off, coordinates must come from render_texcoord_arrays, not from buffers.
    caps.vbo = 0;

    Material* m = glsl_add_material(&pools);
    m->red.f = 1.0f;
    m->green.f = 0.5f;
    m->blue.f = 1.0f;
    m->texture1 = add_bitmap(texture);
    m->function[0] = COMBINE1_MODULATE;
    build(m);
    ASSERT_EQ(m->generated->linked, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);  // the unit the draw starts on does not matter
    apply(m);
    glsl_draw_rect(material_program_in_use(m, pools.materials), -1, -1, 1, 1);
    // Clears the client array and the global after drawing, because the static uv pointer must not
    // stay registered for later tests.
    glDisableVertexAttribArray(static_cast<GLuint>(m->generated->texcoord_in_locations[0]));
    render_texcoord_arrays[0] = nullptr;
    std::vector<uint8_t> px = vt_test_read_rgb(32, 16, 1, 1);
    EXPECT_NEAR(px[0], 128, 1);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_NEAR(px[2], 64, 1);
}
