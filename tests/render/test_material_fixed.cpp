// Fixed-function materials: the pass plan per card, and the GL state of one
// pass read back by queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "frame_fixture.h"
#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "vt_test.h"

namespace {

// Starts from the full capability set and overrides only the unit count and the two combiner
// extension flags, the three values PassPlanPerCard varies.
GlCaps make_caps(uint8_t units, uint8_t nv, uint8_t ati) {
    GlCaps c = vt_test_full_caps();
    c.texture_units = units;
    c.nv_combine4 = nv;
    c.ati_combine3 = ati;
    return c;
}

Material three_textures() {
    Material m;
    // Zeroing first leaves every field not set below at 0, such as light2, wireframe and the
    // dynamic flags.
    std::memset(&m, 0, sizeof(m));
    std::strcpy(m.name, "three");
    m.blend_function = BLEND_PREMULTIPLIED;
    m.red.f = 0.25f;
    m.alpha.f = 0.75f;
    m.light1 = 4;
    m.fogtype = 1;
    m.texture1 = 1;
    m.texture2 = 2;
    m.texture3 = 3;
    // Each unit gets different wrap, texgen, rotation and function values, so a value copied into
    // the second pass can be traced to the unit it came from.
    const uint8_t wrap[3] = {1, 0, 1}, gen[3] = {0, 1, 2}, rot[3] = {0, 0, 1}, fn[3] = {1, 4, 0};
    std::memcpy(m.wrapmode, wrap, 3);
    std::memcpy(m.cgenmode, gen, 3);
    std::memcpy(m.rotation, rot, 3);
    std::memcpy(m.function, fn, 3);
    return m;
}

// Owns a GL context and a demo. The context is closed only if one was opened: gl starts zeroed,
// and the destructor checks its context.
struct Fixed {
    VtGl gl = {};
    FrameDemo d;
    uint32_t time = 0;
    float yaw = 0.0f, pitch = 0.0f;

    bool open() {
        if (!vt_test_gl_open(&gl, 64, 64)) return false;
        ViewportRect vp = {0, 0, 64, 64};
        // Resets the renderer's GL state for a 64 by 64 viewport before the test's own calls.
        gfx_default_state(0, 0, &vp);
        return true;
    }
    ~Fixed() {
        if (gl.context) vt_test_gl_close(&gl);
    }
    // time, yaw and pitch are read at each call, so tests set these fields before calling apply.
    void apply(Material* m, const GlCaps& caps) { material_apply_fixed(m, d.demo, time, yaw, pitch, &caps); }
    // A VTTexture of the given type naming record id.
    uint16_t add_vttexture(uint8_t type, int32_t id) {
        VTTexture* vt = nullptr;
        // Appends a record to the demo's VTTexture list. The returned slot is the value Material
        // texture fields hold.
        uint16_t slot = vt_test_add<VTTexture>(d.demo->vttextures, &vt);
        vt->type = type;
        vt->id = id;
        return slot;
    }
};

GLint get_int(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

GLint env_int(GLenum name) {
    GLint v = 0;
    // Reads the environment of the active texture unit, so select_unit must be called first.
    glGetTexEnviv(GL_TEXTURE_ENV, name, &v);
    return v;
}

void select_unit(int k) {
    // Both units are switched, because enables and the texture environment follow the server unit
    // while coordinate array state follows the client unit.
    glActiveTexture(GL_TEXTURE0 + k);
    glClientActiveTexture(GL_TEXTURE0 + k);
}

// out = m * (x, y, z, w), column-major m.
void transform(const float* m, const float* v, float* out) {
    // w is passed in, so a direction with w = 0 ignores the translation column.
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

}  // namespace

TEST(MaterialFixed, PassPlanPerCard) {
    struct Row {
        GlCaps caps;
        bool single;
    };
    // Four units with either combiner extension fit three textures in one pass. Four units without
    // one, or two units even with the NV flag, split the material into two passes.
    const Row rows[] = {{make_caps(4, 1, 0), true},
                        {make_caps(4, 0, 1), true},
                        {make_caps(4, 0, 0), false},
                        {make_caps(2, 0, 0), false},
                        {make_caps(2, 1, 0), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.caps.texture_units) << " units nv " << int(row.caps.nv_combine4)
                                        << " ati " << int(row.caps.ati_combine3));
        Material m = three_textures();
        // The vertex text lives in this stack frame, and both passes must point at this same
        // holder.
        char text[] = "void main(){}";
        char* holder[1] = {text};
        m.custom.vertex_text = holder;
        material_setup_multipass(&m, &row.caps);
        ASSERT_NE(m.multipass, nullptr);
        Multipass* p = m.multipass;
        if (row.single) {
            EXPECT_EQ(p->single, 1);
            EXPECT_EQ(p->pass_count, 0);
            EXPECT_EQ(p->pass[0], nullptr);
            EXPECT_EQ(p->pass[1], nullptr);
        } else {
            EXPECT_EQ(p->single, 0);
            EXPECT_EQ(p->pass_count, 2);
            ASSERT_NE(p->pass[0], nullptr);
            ASSERT_NE(p->pass[1], nullptr);
            const Material* a = p->pass[0];
            const Material* b = p->pass[1];
            EXPECT_EQ(a->multipass, nullptr);
            EXPECT_EQ(b->multipass, nullptr);
            // Pass 0 keeps textures 1 and 2 and the original blend, and texture 3 moves out of it.
            EXPECT_EQ(a->texture1, 1u);
            EXPECT_EQ(a->texture2, 2u);
            EXPECT_EQ(a->texture3, 0u);
            EXPECT_EQ(a->blend_function, BLEND_PREMULTIPLIED);
            EXPECT_EQ(0, std::memcmp(a->cgenmode, m.cgenmode, 3));
            // Pass 1 draws the third texture on its first unit with additive blending. Unit 2's
            // texgen 2, rotation 1 and wrap 1 move to index 0 with it.
            EXPECT_EQ(b->blend_function, BLEND_ADDITIVE);
            EXPECT_EQ(b->texture1, 3u);
            EXPECT_EQ(b->texture2, 0u);
            EXPECT_EQ(b->texture3, 0u);
            EXPECT_EQ(b->cgenmode[0], 2);
            EXPECT_EQ(b->rotation[0], 1);
            EXPECT_EQ(b->wrapmode[0], 1);
            // Its function[0] is COMBINE1_MODULATE whatever unit 2 held, and function[1] keeps the
            // source's 4.
            EXPECT_EQ(b->function[0], COMBINE1_MODULATE);
            EXPECT_EQ(b->function[1], 4);
            for (const Material* c : {a, b}) {
                // Colour, light, fog and name are the same in both passes.
                EXPECT_EQ(c->red.f, 0.25f);
                EXPECT_EQ(c->alpha.f, 0.75f);
                EXPECT_EQ(c->light1, 4u);
                EXPECT_EQ(c->fogtype, 1);
                EXPECT_STREQ(c->name, "three");
                EXPECT_EQ(c->custom.vertex_text, holder);  // shared, not owned
            }
        }
        // The plan is rebuilt in place for another card.
        GlCaps one = make_caps(4, 1, 0);
        // Rebuilding reuses the same Multipass object and clears its pass pointers when the new
        // card needs one pass.
        material_setup_multipass(&m, &one);
        EXPECT_EQ(p, m.multipass);
        EXPECT_EQ(p->single, 1);
        EXPECT_EQ(p->pass[0], nullptr);
        // Free releases the plan and nulls the pointer, so the next row starts without one.
        material_free_multipass(&m);
        EXPECT_EQ(m.multipass, nullptr);
    }
    // Without a third texture every card draws one pass.
    Material m = three_textures();
    // With texture3 at 0 there is nothing for a second pass, so even two plain units draw in one.
    m.texture3 = 0;
    GlCaps two = make_caps(2, 0, 0);
    material_setup_multipass(&m, &two);
    ASSERT_NE(m.multipass, nullptr);
    EXPECT_EQ(m.multipass->single, 1);
    material_free_multipass(&m);
}

TEST(MaterialFixed, PlanSteps) {
    Material m = three_textures();
    // Ensure only allocates: the new plan is neither single nor holding passes, and a second call
    // keeps the same object.
    material_ensure_multipass(&m);
    ASSERT_NE(m.multipass, nullptr);
    EXPECT_EQ(m.multipass->single, 0);
    EXPECT_EQ(m.multipass->pass_count, 0);
    Multipass* p = m.multipass;
    material_ensure_multipass(&m);
    EXPECT_EQ(m.multipass, p);
    GlCaps two = make_caps(2, 0, 0);
    material_setup_multipass(&m, &two);
    EXPECT_EQ(p->pass_count, 2);
    // Dropping to one pass clears the count and both pass pointers on the same object.
    material_set_single_pass(&m);
    EXPECT_EQ(p->single, 1);
    EXPECT_EQ(p->pass_count, 0);
    EXPECT_EQ(p->pass[0], nullptr);
    EXPECT_EQ(p->pass[1], nullptr);
    material_free_multipass(&m);
    Material fresh = three_textures();
    // On a material with no plan, set_single_pass allocates one first.
    material_set_single_pass(&fresh);
    ASSERT_NE(fresh.multipass, nullptr);
    EXPECT_EQ(fresh.multipass->single, 1);
    material_free_multipass(&fresh);
    // A second free finds the pointer already null, and setup and free both accept a null
    // material.
    material_free_multipass(&fresh);
    material_setup_multipass(nullptr, &two);
    material_free_multipass(nullptr);
}

TEST(MaterialFixed, SwitchesPolygonModeAndColour) {
    Fixed f;
    ASSERT_TRUE(f.open());
    GlCaps caps = vt_test_full_caps();
    // At time 100 this Variable gives 1 + 100 / 100 = 2, the line width expected in wireframe.
    uint16_t var = f.d.add_linear(0.01f, 1.0f);  // 1 + t / 100
    struct Row {
        uint8_t cull, depth, normalize, wireframe;
    };
    // Any nonzero byte, such as 7, 200 or 3, counts as on.
    const Row rows[] = {{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}, {7, 200, 1, 3}, {0, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.cull) << int(row.depth) << int(row.normalize) << int(row.wireframe));
        Material m = three_textures();
        // No texture and no light, so only polygon mode, the flags and colour are in play.
        m.texture1 = 0;
        m.light1 = 0;
        m.backface_culling = row.cull;
        m.depth_test = row.depth;
        m.normalization = row.normalize;
        m.wireframe = row.wireframe;
        m.linewidth_dynamic = 1;
        m.linewidth.slot = var;
        m.green_dynamic = 1;
        // A dynamic channel whose slot names no Variable comes out 0, as the green check below
        // expects.
        m.green.slot = 4000;  // names no Variable
        m.blue.f = 0.5f;
        // The width is set to 4 before each call. Outside wireframe it must stay 4, showing it is
        // written only for wireframe.
        glLineWidth(4.0f);
        f.time = 100;
        f.apply(&m, caps);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), row.cull != 0);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), row.depth != 0);
        EXPECT_EQ(glIsEnabled(GL_NORMALIZE), row.normalize != 0);
        GLint mode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], row.wireframe ? GL_LINE : GL_FILL);
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, row.wireframe ? 2.0f : 4.0f);
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // The expected colour is (0.25, 0, 0.5, 0.75): red, blue and alpha are taken as plain
        // floats, and green is the unresolved dynamic 0.
        EXPECT_EQ(colour[0], 0.25f);
        EXPECT_EQ(colour[1], 0.0f);
        EXPECT_EQ(colour[2], 0.5f);
        EXPECT_EQ(colour[3], 0.75f);
    }
    // A null Material sets nothing.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    // GL_POINT is neither of the two modes the rows produce, so finding it afterwards shows a null
    // Material changes nothing.
    f.apply(nullptr, caps);
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_POINT);
}

TEST(MaterialFixed, BlendFunctions) {
    Fixed f;
    ASSERT_TRUE(f.open());
    GlCaps caps = vt_test_full_caps();
    struct Row {
        uint8_t blend;
        GLint equation, src, dst;
    };
    const Row rows[] = {
        {0, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {1, GL_FUNC_ADD, GL_ONE, GL_ONE},
        {2, GL_FUNC_ADD, GL_ONE, GL_ZERO},
        {3, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {4, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
        {5, GL_MIN, GL_DST_COLOR, GL_SRC_COLOR},  // unchanged
        {255, GL_MIN, GL_DST_COLOR, GL_SRC_COLOR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.blend));
        // Equation MIN with factors DST_COLOR and SRC_COLOR matches no valid row, so the rows for
        // 5 and 255 show that out-of-range values leave both untouched.
        glBlendEquation(GL_MIN);
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        Material m = three_textures();
        m.blend_function = row.blend;
        f.apply(&m, caps);
        EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), row.equation);
        EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), row.src);
        EXPECT_EQ(get_int(GL_BLEND_DST_RGB), row.dst);
    }
    // Without GL_EXT_blend_subtract only the factors are set.
    GLboolean had = __GLEW_EXT_blend_subtract;
    // The GLEW flag is cleared only around the call and restored before the checks, so later tests
    // see the real value.
    __GLEW_EXT_blend_subtract = GL_FALSE;
    glBlendEquation(GL_MAX);
    Material m = three_textures();
    m.blend_function = BLEND_SUBTRACT;
    f.apply(&m, caps);
    __GLEW_EXT_blend_subtract = had;
    // The equation stays GL_MAX, while the subtract factors SRC_ALPHA and ONE are still set.
    EXPECT_EQ(get_int(GL_BLEND_EQUATION_RGB), GL_MAX);
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE);
}

// Light positions are given with the view as the modelview, so GL holds
// them in eye space: view * (x, y, z, 1). Both passes of a split plan agree
// when the view is loaded before each.
TEST(MaterialFixed, LightsInEyeSpace) {
    Fixed f;
    ASSERT_TRUE(f.open());
    // Two units with three textures give a split plan, so both passes are exercised.
    GlCaps caps = make_caps(2, 0, 0);
    Light* a = nullptr;
    Light* b = nullptr;
    uint16_t la = vt_test_add<Light>(f.d.demo->lights, &a);
    uint16_t lb = vt_test_add<Light>(f.d.demo->lights, &b);
    // values 0 to 2 are ambient, 3 to 5 diffuse and 6 to 8 position, as the expect_light calls
    // below read them.
    const float va[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1.0f, 2.0f, 3.0f};
    for (int i = 0; i < 9; ++i) a->values[i].f = va[i];
    for (int i = 0; i < 9; ++i) b->values[i].f = 0.05f * static_cast<float>(i);
    // dynamic_mask bit 6 makes values[6] a Variable slot with x = t. At time 7 this gives light b
    // the position (7, 0.35, 0.4).
    b->values[6].slot = f.d.add_linear(1.0f, 0.0f);  // x = t
    b->dynamic_mask = 1 << 6;
    f.time = 7;

    std::memcpy(mat_view, mat_identity, sizeof(mat_view));
    mat_rotate_y(90.0f, MAT_VIEW);
    // Calls multiply on the right, so the view is Ry(90) * T(0, 0, -5).
    mat_translate_view(0.0f, 0.0f, -5.0f);
    auto load_view = [] {
        // With the model at identity, the modelview equals the view, and it is loaded into GL
        // before apply sets the lights.
        std::memcpy(mat_model, mat_identity, sizeof(mat_model));
        mat_update_modelview();
        mat_load_fixed(MAT_MODELVIEW);
    };
    auto expect_light = [](GLenum light, const float* pos, const float* amb, const float* dif) {
        float p[4] = {pos[0], pos[1], pos[2], 1.0f}, eye[4];
        transform(mat_view, p, eye);
        GLfloat v[4];
        glGetLightfv(light, GL_POSITION, v);
        // GL transforms the given position by the modelview current at the call, so it reads back
        // as view * position.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], eye[i], 1e-5) << i;
        glGetLightfv(light, GL_AMBIENT, v);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], amb[i]);
        // Ambient and diffuse alpha come out 1, not a light value.
        EXPECT_EQ(v[3], 1.0f);
        glGetLightfv(light, GL_DIFFUSE, v);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], dif[i]);
        EXPECT_EQ(v[3], 1.0f);
    };

    Material m = three_textures();
    m.light1 = la;
    m.light2 = lb;
    material_setup_multipass(&m, &caps);
    ASSERT_EQ(m.multipass->pass_count, 2);
    const float bpos[3] = {7.0f, 0.35f, 0.4f};
    const float bamb[3] = {0.0f, 0.05f, 0.1f};
    const float bdif[3] = {0.15f, 0.2f, 0.25f};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        load_view();
        f.apply(m.multipass->pass[pass], caps);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
        expect_light(GL_LIGHT1, va + 6, va, va + 3);
        expect_light(GL_LIGHT2, bpos, bamb, bdif);
        // An instance's modelview in between.
        mat_translate_model(9.0f, 9.0f, 9.0f);
        mat_update_modelview();
        mat_load_fixed(MAT_MODELVIEW);
    }
    material_free_multipass(&m);

    struct Row {
        uint32_t light1, light2;
        bool lighting, light2_on;
    };
    // A light1 of 0, or a slot naming no light, switches lighting off and leaves GL_LIGHT2 as it
    // was. A light2 naming nothing, with a valid light1, turns GL_LIGHT2 off.
    const Row rows[] = {{la, 0, true, false},
                        {0, lb, false, true},
                        {999, lb, false, true},
                        {la, 999, true, false},
                        {la, 5000, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.light1 << " " << row.light2);
        // GL_LIGHT2 is enabled before each row, so switching it off and leaving it alone can be
        // told apart.
        glEnable(GL_LIGHT2);
        Material n = three_textures();
        n.light1 = row.light1;
        n.light2 = row.light2;
        f.apply(&n, caps);
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), row.lighting);
        EXPECT_EQ(glIsEnabled(GL_LIGHT2), row.light2_on);  // untouched without light1
    }
}

TEST(MaterialFixed, Fog) {
    Fixed f;
    ASSERT_TRUE(f.open());
    GlCaps caps = vt_test_full_caps();
    Light* l = nullptr;
    uint16_t light = vt_test_add<Light>(f.d.demo->lights, &l);
    // values[3] to values[5] of a light give the fog colour. values[4] is dynamic and comes out 0
    // * t + 0.25.
    l->values[3].f = 0.5f;
    l->values[4].slot = f.d.add_linear(0.0f, 0.25f);
    l->values[5].f = 0.75f;
    l->dynamic_mask = 1 << 4;
    // Fog start comes from this Variable with x = t, so it is 12 at time 12.
    uint16_t start = f.d.add_linear(1.0f, 0.0f);
    struct Row {
        uint8_t type;
        uint32_t fogcolor;
        GLint hint;
        float r, g, b;
    };
    // Fog type picks the hint: 1 gives fastest and 2 nicest, while 3 and 200 end at DONT_CARE. A
    // fogcolor of 0, or one naming no light such as 77, gives white.
    const Row rows[] = {{1, light, GL_FASTEST, 0.5f, 0.25f, 0.75f},
                        {2, 0, GL_NICEST, 1, 1, 1},
                        {3, 77, GL_DONT_CARE, 1, 1, 1},
                        {200, light, GL_DONT_CARE, 0.5f, 0.25f, 0.75f}};
    f.time = 12;
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        // The hint is reset for each row, so types 3 and 200 are read against a known value.
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        Material m = three_textures();
        m.fogtype = row.type;
        m.fogcolor = row.fogcolor;
        m.fogstart_dynamic = 1;
        m.fogstart.slot = start;
        m.fogend.f = 40.0f;
        f.apply(&m, caps);
        EXPECT_TRUE(glIsEnabled(GL_FOG));
        // Every nonzero type tried here gives linear fog.
        EXPECT_EQ(get_int(GL_FOG_MODE), GL_LINEAR);
        EXPECT_EQ(get_int(GL_FOG_HINT), row.hint);
        GLfloat c[4] = {};
        glGetFloatv(GL_FOG_COLOR, c);
        EXPECT_FLOAT_EQ(c[0], row.r);
        EXPECT_FLOAT_EQ(c[1], row.g);
        EXPECT_FLOAT_EQ(c[2], row.b);
        EXPECT_EQ(c[3], 1.0f);
        GLfloat v = 0;
        glGetFloatv(GL_FOG_START, &v);
        EXPECT_EQ(v, 12.0f);
        glGetFloatv(GL_FOG_END, &v);
        EXPECT_EQ(v, 40.0f);
    }
    Material m = three_textures();
    // Type 0 turns fog off.
    m.fogtype = 0;
    f.apply(&m, caps);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

namespace {

// Expected combiner state of one unit: the rgb mode and how many of its sources to check, the
// operand of source 2 for three-source modes, and the same for alpha. Operands not listed are
// expected to be GL_SRC_COLOR for rgb and GL_SRC_ALPHA for alpha.
struct CombineExpect {
    GLint rgb;
    int rgb_count;
    GLint rgb_source[3];
    GLint operand2;
    GLint alpha;
    int alpha_count;
    GLint alpha_source[2];
};

void expect_combiner(const CombineExpect& e) {
    EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), GL_COMBINE);
    EXPECT_EQ(env_int(GL_COMBINE_RGB), e.rgb);
    const GLenum src[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    const GLenum op[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    for (int i = 0; i < e.rgb_count; ++i) {
        EXPECT_EQ(env_int(src[i]), e.rgb_source[i]) << "rgb source " << i;
        EXPECT_EQ(env_int(op[i]), i == 2 ? e.operand2 : GL_SRC_COLOR) << "rgb operand " << i;
    }
    EXPECT_EQ(env_int(GL_COMBINE_ALPHA), e.alpha);
    const GLenum asrc[2] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA};
    const GLenum aop[2] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA};
    for (int i = 0; i < e.alpha_count; ++i) {
        EXPECT_EQ(env_int(asrc[i]), e.alpha_source[i]) << "alpha source " << i;
        EXPECT_EQ(env_int(aop[i]), GL_SRC_ALPHA) << "alpha operand " << i;
    }
}

// A combiner state no table row sets, to see what a call leaves alone.
void scramble_combiner() {
    // GL_SUBTRACT for both rgb and alpha appears in no expected row, so a unit still holding it
    // was not touched.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_SUBTRACT);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_SUBTRACT);
}

}  // namespace

TEST(MaterialFixed, CombinerTables) {
    Fixed f;
    ASSERT_TRUE(f.open());
    GlCaps caps = vt_test_full_caps();
    // Three real bitmaps, so all three units resolve a texture and get set up.
    uint16_t b1 = f.d.add_bitmap(2, 2), b2 = f.d.add_bitmap(2, 2), b3 = f.d.add_bitmap(2, 2);
    uint16_t t1 = f.add_vttexture(VTTEX_BITMAP, b1), t2 = f.add_vttexture(VTTEX_BITMAP, b2),
             t3 = f.add_vttexture(VTTEX_BITMAP, b3);
    // Short names for the three sources the tables use.
    const GLint C = GL_PRIMARY_COLOR, T = GL_TEXTURE, P = GL_PREVIOUS;
    // Indexed by function[0]: values 0 to 3 set unit 0, and 4 to 6 leave it alone.
    const CombineExpect unit0[4] = {
        {GL_MODULATE, 2, {C, T, 0}, 0, GL_MODULATE, 2, {C, T}},
        {GL_MODULATE, 2, {C, T, 0}, 0, GL_REPLACE, 1, {T, 0}},
        {GL_REPLACE, 1, {T, 0, 0}, 0, GL_REPLACE, 1, {T, 0}},
        {GL_ADD, 2, {C, T, 0}, 0, GL_ADD, 2, {C, T}},
    };
    // Indexed by function[1]: values 0 to 5 set unit 1, and 6 leaves it alone. Rows 3 and 4
    // interpolate texture and previous by the primary colour, weighted by its colour or by its
    // alpha.
    const CombineExpect unit1[6] = {
        {GL_ADD, 2, {T, P, 0}, 0, GL_REPLACE, 1, {T, 0}},
        {GL_MODULATE, 2, {P, T, 0}, 0, GL_REPLACE, 1, {T, 0}},
        {GL_DOT3_RGB, 2, {T, P, 0}, 0, GL_REPLACE, 1, {T, 0}},
        {GL_INTERPOLATE, 3, {T, P, C}, GL_SRC_COLOR, GL_REPLACE, 1, {T, 0}},
        {GL_INTERPOLATE, 3, {T, P, C}, GL_SRC_ALPHA, GL_REPLACE, 1, {T, 0}},
        {GL_ADD, 2, {T, P, 0}, 0, GL_REPLACE, 1, {P, 0}},
    };
    for (int fn = 0; fn < 7; ++fn) {
        SCOPED_TRACE(fn);
        for (int k = 0; k < 3; ++k) {
            select_unit(k);
            scramble_combiner();
        }
        Material m = three_textures();
        m.texture1 = t1;
        m.texture2 = t2;
        m.texture3 = t3;
        m.function[0] = static_cast<uint8_t>(fn);
        m.function[1] = static_cast<uint8_t>(fn);
        // Function 9 on unit 2 sets nothing, leaving that unit's combiner scrambled.
        m.function[2] = 9;
        f.apply(&m, caps);
        select_unit(0);
        if (fn < 4) {
            expect_combiner(unit0[fn]);
        } else {
            EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_SUBTRACT);
        }
        select_unit(1);
        if (fn < 6) {
            expect_combiner(unit1[fn]);
        } else {
            EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_SUBTRACT);
        }
        select_unit(2);
        EXPECT_EQ(env_int(GL_COMBINE_RGB), GL_SUBTRACT);  // unit-2 function 9 sets nothing
    }

    // Unit 2 by capability; its alpha combiner is never set.
    struct Unit2 {
        GlCaps caps;
        GLint mode, rgb;
        GLint sources[3];
        int count;
    };
    // NV combine4 ADD computes source0 * source1 + source2 * source3, here texture * primary +
    // previous * 1 from the constant alpha. ATI MODULATE_ADD computes source0 * source2 + source1,
    // the same sum. With neither extension only texture + previous remains, and the NV path wins
    // when both flags are set.
    const Unit2 rows[] = {{make_caps(4, 1, 0), GL_COMBINE4_NV, GL_ADD, {T, C, P}, 3},
                          {make_caps(4, 1, 1), GL_COMBINE4_NV, GL_ADD, {T, C, P}, 3},
                          {make_caps(4, 0, 1), GL_COMBINE, GL_MODULATE_ADD_ATI, {T, P, C}, 3},
                          {make_caps(4, 0, 0), GL_COMBINE, GL_ADD, {T, P, 0}, 2}};
    for (const Unit2& row : rows) {
        SCOPED_TRACE(testing::Message() << "nv " << int(row.caps.nv_combine4) << " ati " << int(row.caps.ati_combine3));
        select_unit(2);
        scramble_combiner();
        Material m = three_textures();
        m.texture1 = t1;
        m.texture2 = t2;
        m.texture3 = t3;
        m.function[2] = COMBINE3_ADD_COLOR;
        f.apply(&m, row.caps);
        select_unit(2);
        EXPECT_EQ(env_int(GL_TEXTURE_ENV_MODE), row.mode);
        EXPECT_EQ(env_int(GL_COMBINE_RGB), row.rgb);
        const GLenum src[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
        const GLenum op[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
        for (int i = 0; i < row.count; ++i) {
            EXPECT_EQ(env_int(src[i]), row.sources[i]) << i;
            EXPECT_EQ(env_int(op[i]), GL_SRC_COLOR) << i;
        }
        // The alpha combiner keeps its scrambled value on every path.
        EXPECT_EQ(env_int(GL_COMBINE_ALPHA), GL_SUBTRACT);
        if (row.mode == GL_COMBINE4_NV) {
            EXPECT_EQ(env_int(GL_SOURCE3_RGB_NV), GL_CONSTANT);
            EXPECT_EQ(env_int(GL_OPERAND3_RGB_NV), GL_SRC_ALPHA);
            GLfloat c[4] = {};
            glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
            // An all-ones env colour makes the constant alpha factor 1.
            for (float v : c) EXPECT_EQ(v, 1.0f);
        }
    }
}

TEST(MaterialFixed, UnitsTexgenWrapAndMatrices) {
    Fixed f;
    ASSERT_TRUE(f.open());
    uint16_t b1 = f.d.add_bitmap(2, 2), b2 = f.d.add_bitmap(2, 2), b3 = f.d.add_bitmap(2, 2);
    uint16_t cube = f.d.add_cubemap(4);
    // tc7 has type 7 but names the cube map record, and is used below on unit 2.
    uint16_t t1 = f.add_vttexture(VTTEX_BITMAP, b1), t2 = f.add_vttexture(VTTEX_BITMAP, b2),
             t3 = f.add_vttexture(VTTEX_BITMAP, b3), tc = f.add_vttexture(VTTEX_CUBEMAP, cube),
             tc7 = f.add_vttexture(7, cube);
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    // Installed as the mesh's per-unit coordinates, both as buffer names and as client arrays.
    // Which one apply binds depends on caps.vbo.
    static const float coords[3][8] = {};
    for (int k = 0; k < 3; ++k) {
        render_texcoord_vbos[k] = buffers[k];
        render_texcoord_arrays[k] = coords[k];
    }
    // A 90 degree yaw makes the texture rotations measurable.
    f.yaw = 90.0f;
    f.pitch = 0.0f;

    // Unit 0: 2D, mesh coordinates, clamp, rotation. Unit 1: cube map with
    // reflection. Unit 2: 2D sphere map, repeat.
    Material m = three_textures();
    m.texture1 = t1;
    m.texture2 = tc;
    m.texture3 = t3;
    const uint8_t wrap[3] = {WRAP_CLAMP, 7, WRAP_REPEAT}, gen[3] = {TEXGEN_NONE, TEXGEN_REFLECTION, TEXGEN_SPHERE},
                  rot[3] = {1, 0, 0};
    std::memcpy(m.wrapmode, wrap, 3);
    std::memcpy(m.cgenmode, gen, 3);
    std::memcpy(m.rotation, rot, 3);
    for (uint8_t vbo = 0; vbo <= 1; ++vbo) {
        SCOPED_TRACE(vbo ? "buffer objects" : "client arrays");
        GlCaps caps = vt_test_full_caps();
        caps.vbo = vbo;
        select_unit(1);
        // The 2D texture bound on unit 1 gets MIRRORED_REPEAT, which wrap value 7 must leave in
        // place.
        glBindTexture(GL_TEXTURE_2D, f.d.bitmap(b2)->texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        // Unbinding first means the buffer binding read later is the one apply made.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        f.apply(&m, caps);
        // The last unit set up stays active for both server and client.
        EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
        EXPECT_EQ(get_int(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE2);

        select_unit(0);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(f.d.bitmap(b1)->texture));
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
        // WRAP_CLAMP gives clamp to edge on both S and T.
        EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
        EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
        // TEXGEN_NONE uses mesh coordinates: the coordinate array is on and every texgen
        // coordinate off.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
        if (vbo) {
            EXPECT_EQ(get_int(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[0]));
        } else {
            GLvoid* p = nullptr;
            glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &p);
            EXPECT_EQ(p, coords[0]);
            EXPECT_EQ(get_int(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING), 0);
        }
        // Rotation about the centre against the yaw: (1, 0.5) -> (0.5, 0).
        float tm[16], in[4] = {1.0f, 0.5f, 0.0f, 1.0f}, out[4];
        // The point (1, 0.5) is 0.5 right of the centre (0.5, 0.5). Turned by -90 degrees it lies
        // 0.5 below the centre.
        glGetFloatv(GL_TEXTURE_MATRIX, tm);
        transform(tm, in, out);
        EXPECT_NEAR(out[0], 0.5f, 1e-5);
        EXPECT_NEAR(out[1], 0.0f, 1e-5);
        // Setting the texture matrix ends with the mode back at modelview.
        EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW);

        select_unit(1);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        // A cube map unit has the 2D target on as well as the cube target.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(f.d.cubemap(cube)->texture));
        // Reflection texgen generates S, T and R, so the coordinate array is off.
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
        for (GLenum c : {GL_S, GL_T, GL_R}) {
            glGetTexGeniv(c, GL_TEXTURE_GEN_MODE, &v);
            EXPECT_EQ(v, GL_REFLECTION_MAP);
        }
        // Wrap value 7 leaves the 2D texture of the unit alone.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, GL_MIRRORED_REPEAT);
        // The cube lookup turns with the camera: Ry(-90) takes +X to +Z.
        float dir[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        // w = 0 makes this a direction, so only the rotation part of the texture matrix applies.
        glGetFloatv(GL_TEXTURE_MATRIX, tm);
        transform(tm, dir, out);
        EXPECT_NEAR(out[0], 0.0f, 1e-5);
        EXPECT_NEAR(out[2], 1.0f, 1e-5);

        select_unit(2);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
        EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(f.d.bitmap(b3)->texture));
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, GL_REPEAT);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        // Sphere mapping generates only S and T, so R stays off. With no rotation the texture
        // matrix is identity.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &v);
        EXPECT_EQ(v, GL_SPHERE_MAP);
        glGetFloatv(GL_TEXTURE_MATRIX, tm);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(tm[i], mat_identity[i]) << i;
    }

    // A cube map on unit 2 of a one-pass card is switched on like on the
    // other units (any type above 3 is a cube map); a rotation there gives
    // the 2D rotation, not the cube one.
    Material c = m;
    // texture2 becomes 2D, so unit 1's cube target must go off, while unit 2 now holds the type-7
    // cube map with a rotation.
    c.texture2 = t2;
    c.texture3 = tc7;
    c.rotation[2] = 1;
    GlCaps caps = vt_test_full_caps();
    f.apply(&c, caps);
    select_unit(2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(f.d.cubemap(cube)->texture));
    float tm[16], in[4] = {1.0f, 0.5f, 0.0f, 1.0f}, out[4];
    glGetFloatv(GL_TEXTURE_MATRIX, tm);
    transform(tm, in, out);
    EXPECT_NEAR(out[0], 0.5f, 1e-5);
    EXPECT_NEAR(out[1], 0.0f, 1e-5);
    // Unit 1, now back to 2D, has its cube target switched off.
    select_unit(1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // A 2D texture back on unit 2 switches the cube target off.
    f.apply(&m, caps);
    select_unit(2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));

    // A mesh without coordinates for a unit leaves its array off.
    render_texcoord_arrays[0] = nullptr;
    // Client arrays are used here, the path where the null pointer set above is what apply sees.
    GlCaps client = vt_test_full_caps();
    client.vbo = 0;
    f.apply(&m, client);
    select_unit(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // The globals are cleared so later tests do not pick up these coordinates, and the buffers are
    // deleted.
    for (int k = 0; k < 3; ++k) {
        render_texcoord_vbos[k] = 0;
        render_texcoord_arrays[k] = nullptr;
    }
    glDeleteBuffers(3, buffers);
}

// Which units are set up for which slots, and the unit left active.
TEST(MaterialFixed, UnitsSwitchedOnBySlots) {
    Fixed f;
    ASSERT_TRUE(f.open());
    uint16_t b = f.d.add_bitmap(2, 2);
    uint16_t t = f.add_vttexture(VTTEX_BITMAP, b);
    struct Row {
        uint8_t units;
        uint32_t t1, t2, t3;
        bool on[3];
        GLint active;
    };
    // On four units, a zero slot turns off its unit and every later one, even when texture3 is
    // set. On two units, unit 2 stays as it was (on from the setup), and the active unit ends at
    // GL_TEXTURE1 instead of GL_TEXTURE2.
    const Row rows[] = {
        {4, t, t, t, {true, true, true}, GL_TEXTURE2},   {4, 0, t, t, {false, false, false}, GL_TEXTURE2},
        {4, t, 0, t, {true, false, false}, GL_TEXTURE2}, {4, t, t, 0, {true, true, false}, GL_TEXTURE2},
        {2, t, t, t, {true, true, true}, GL_TEXTURE1},   {2, 0, 0, 0, {false, false, true}, GL_TEXTURE1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.units) << ": " << row.t1 << row.t2 << row.t3);
        // Every unit starts with 2D, cube and the coordinate array on, so anything found off was
        // switched off by apply.
        for (int k = 0; k < 3; ++k) {
            select_unit(k);
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_TEXTURE_CUBE_MAP);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        GlCaps caps = make_caps(row.units, 1, 0);
        Material m = three_textures();
        m.texture1 = row.t1;
        m.texture2 = row.t2;
        m.texture3 = row.t3;
        // Sphere texgen on every unit keeps mesh coordinates out of play.
        std::memset(m.cgenmode, TEXGEN_SPHERE, 3);
        f.apply(&m, caps);
        EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), row.active);
        EXPECT_EQ(get_int(GL_CLIENT_ACTIVE_TEXTURE), row.active);
        for (int k = 0; k < 3; ++k) {
            select_unit(k);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), row.on[k]) << "unit " << k;
            // Off units have the cube target off too; unit 2 of a two-unit
            // card is not touched at all.
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_CUBE_MAP), k == 2 && row.units == 2) << "unit " << k;
        }
    }
}

// Texture slots are resolved by their VTTexture; references that name no
// record give texture name 0.
TEST(MaterialFixed, TextureResolution) {
    Fixed f;
    ASSERT_TRUE(f.open());
    uint16_t b = f.d.add_bitmap(2, 2);
    uint16_t cube = f.d.add_cubemap(4);
    ProceduralTexture* pt = nullptr;
    vt_test_add<ProceduralTexture>(f.d.demo->procedural_textures, &pt);
    // These are plain numbers the resolver passes back, not GL objects, and are only compared.
    pt->texture = 321;
    Effect2D* e = nullptr;
    uint16_t es = vt_test_add<Effect2D>(f.d.demo->effect2ds, &e);
    e->texture = 654;
    // last_time 3 is overwritten once the Effect2D is resolved at time 9.
    e->last_time = 3;
    // tp names record 1, the ProceduralTexture just added. tb's id has a bit set above the low 16,
    // which the lookup ignores, as the row expecting bt shows. tmissing names bitmap 40, which the
    // demo lacks, and tneg is a cube map with a negative id.
    uint16_t tp = f.add_vttexture(VTTEX_PROCEDURAL, 1), tb = f.add_vttexture(VTTEX_BITMAP, b | 0x10000),
             te = f.add_vttexture(VTTEX_EFFECT2D, es), tc = f.add_vttexture(VTTEX_CUBEMAP, cube),
             tmissing = f.add_vttexture(VTTEX_BITMAP, 40), tneg = f.add_vttexture(VTTEX_CUBEMAP, -1);
    GLuint bt = f.d.bitmap(b)->texture, ct = f.d.cubemap(cube)->texture;
    struct Row {
        uint32_t t1, t2, t3;
        GLuint name[3];
        uint8_t cube[3];
    };
    // A zero texture1 leaves all three slots at name 0 and cube 0, and a zero texture2 clears slot
    // 3 too. Slots naming no VTTexture, such as 999 and 4097, give 0 without stopping later slots.
    // The cube flag follows the VTTexture type even when the id resolves to nothing, as tneg
    // shows.
    const Row rows[] = {
        {tp, tb, te, {321, bt, 654}, {0, 0, 0}}, {tc, tmissing, tneg, {ct, 0, 0}, {1, 0, 1}},
        {0, tb, tc, {0, 0, 0}, {0, 0, 0}},       {tb, 0, tc, {bt, 0, 0}, {0, 0, 0}},
        {999, tb, 4097, {0, bt, 0}, {0, 0, 0}},  {tb, tb, tb, {bt, bt, bt}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.t1 << " " << row.t2 << " " << row.t3);
        Material m = three_textures();
        m.texture1 = row.t1;
        m.texture2 = row.t2;
        m.texture3 = row.t3;
        ResolvedTextures r;
        // A fill byte goes into every field, so anything the call leaves unwritten shows as a
        // mismatch.
        std::memset(&r, 0xAB, sizeof(r));
        material_resolve_textures(&m, f.d.demo, 9, 0, &r);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.name[k], row.name[k]) << k;
            EXPECT_EQ(r.cube[k], row.cube[k]) << k;
        }
    }
    // The Effect2D used at time 9 is marked refreshed for that time.
    EXPECT_EQ(e->last_time, 9u);

    // On the GL side a missing texture binds name 0.
    Material m = three_textures();
    m.texture1 = tmissing;
    m.texture2 = 0;
    GlCaps caps = vt_test_full_caps();
    select_unit(0);
    // Binding bt first shows that a missing texture rebinds to name 0 instead of keeping what was
    // there, with the 2D target still on and no GL error.
    glBindTexture(GL_TEXTURE_2D, bt);
    f.apply(&m, caps);
    select_unit(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
