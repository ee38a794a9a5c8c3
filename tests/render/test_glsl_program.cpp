/*
 * Tests building GLSL programs against a real GL context. Each material is filled in,
 * `glsl_generate` writes its shader texts from the light and VTTexture pools, and `glsl_compile`
 * compiles, links and looks up locations into a `GlslProgram`. The info log always starts with
 * "VS:" and holds "\nFS:" before the fragment part. A failed link leaves no program current and
 * every location at -1. `build` follows the loader's order: generate, then look for an identical
 * earlier program, and compile only when none is found. The last tests cover sharing one program
 * among identical materials and freeing a program's texts and GL objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "render/glsl.h"
#include "render/material.h"
#include "vt_glsl_fixture.h"
#include "vt_test.h"

namespace {

// Each test gets a fresh 64 x 64 GL context and fresh pools, released again in `TearDown`.
struct GlFixture : ::testing::Test {
    VtGl gl;
    GlslPools pools;
    void SetUp() override {
        ASSERT_TRUE(vt_test_gl_open(&gl, 64, 64));
        pools = glsl_pools_create();
    }
    void TearDown() override {
        glsl_pools_destroy(&pools);
        vt_test_gl_close(&gl);
    }
    // The generated text depends on what the material's handles name in these two pools, so lights
    // and VTTextures must be added before this call.
    void generate(Material* m) { glsl_generate(m, pools.lights, pools.vttextures); }
    // The loader's build of a generated program.
    void build(Material* m) {
        // Generation comes first because `glsl_find_shared` compares the new texts against earlier
        // materials' programs.
        generate(m);
        // `shared_from` holds the slot of the material whose program is reused, or 0 when there is
        // none.
        m->generated->shared_from = glsl_find_shared(pools.materials, m);
        // A sharing material is never compiled, so its own program and shader names stay 0, as
        // `IdenticalMaterialsShareTheFirstProgram` checks.
        if (!m->generated->shared_from) glsl_compile(m, GLSL_GENERATED);
    }
};

GLint current_program() {
    // Starts at -1 so a query that writes nothing cannot pass for "no program current" (0).
    GLint p = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

GLint sampler_value(GLuint program, const char* name) {
    // The integer a sampler uniform holds is its texture unit; -1 shows that nothing was read.
    GLint v = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
}

// Every location field of a program that failed to link: the three texcoord attributes, 24
// uniforms and two light positions.
void expect_all_locations_unset(const GlslProgram* p) {
    EXPECT_EQ(p->modelmatrix_location, -1);
    EXPECT_EQ(p->viewmatrix_location, -1);
    EXPECT_EQ(p->projection_location, -1);
    EXPECT_EQ(p->modelview_location, -1);
    EXPECT_EQ(p->position_location, -1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p->texcoord_in_locations[k], -1);
    EXPECT_EQ(p->normal_matrix_location, -1);
    EXPECT_EQ(p->texture_matrix_location, -1);
    EXPECT_EQ(p->normal_location, -1);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(p->uniform_locations[k], -1);
    EXPECT_EQ(p->light_position_locations[0], -1);
    EXPECT_EQ(p->light_position_locations[1], -1);
}

// Slot kinds of the compile-all table.
enum { SLOT_UNSET, SLOT_2D_NONE, SLOT_2D_SPHERE, SLOT_2D_SPHERE_ROTATED, SLOT_CUBE_REFLECTION, SLOT_KINDS };

// Resets slot k to unset, then fills it in for the given kind, so each combination starts from a
// known state.
void set_slot(Material* m, GlslPools* p, int k, int kind) {
    // One 2D and one cube VTTexture, made on first use.
    if (p->vttextures->count == 0) {
        // The bitmap is added first and the cube map second, so pool positions 1 and 2 name them
        // below.
        glsl_add_vttexture(p, VTTEX_BITMAP, 1);
        glsl_add_vttexture(p, VTTEX_CUBEMAP, 1);
    }
    // Index k picks texture1..texture3 here and the matching entry of `cgenmode` and `rotation`.
    uint32_t* slots[3] = {&m->texture1, &m->texture2, &m->texture3};
    *slots[k] = 0;
    m->cgenmode[k] = TEXGEN_NONE;
    m->rotation[k] = 0;
    // An unset slot keeps handle 0, `TEXGEN_NONE` and rotation 0.
    if (kind == SLOT_UNSET) return;
    *slots[k] = pool_slot_at(kind == SLOT_CUBE_REFLECTION ? 2 : 1, p->vttextures);
    if (kind == SLOT_2D_SPHERE || kind == SLOT_2D_SPHERE_ROTATED) m->cgenmode[k] = TEXGEN_SPHERE;
    if (kind == SLOT_2D_SPHERE_ROTATED) m->rotation[k] = 1;
    if (kind == SLOT_CUBE_REFLECTION) m->cgenmode[k] = TEXGEN_REFLECTION;
}

}  // namespace

using GlslProgramGl = GlFixture;

TEST_F(GlslProgramGl, CompileLinksLocatesAndLeavesTheProgramCurrent) {
    Material* m = glsl_add_material(&pools);
    // One animated value, so only `uniform_locations[0]` is found below.
    m->red_dynamic = 1;
    m->red.slot = 3;
    // Nine floats per light, passed as they stand to `glsl_add_light`.
    const float lv[9] = {0.1f, 0.1f, 0.1f, 1, 1, 1, 0, 0, 5};
    m->light1 = glsl_add_light(&pools, lv);
    m->texture1 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 1);
    m->texture2 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 2);
    m->texture3 = glsl_add_vttexture(&pools, VTTEX_CUBEMAP, 1);
    // Slot 2 is sphere-mapped and slot 3 is a cube map under reflection; neither reads a texcoord
    // attribute.
    m->cgenmode[1] = TEXGEN_SPHERE;
    m->cgenmode[2] = TEXGEN_REFLECTION;
    generate(m);
    glsl_compile(m, GLSL_GENERATED);
    const GlslProgram* p = m->generated;
    ASSERT_EQ(p->linked, 1) << p->info_log;
    EXPECT_NE(p->program, 0u);
    EXPECT_EQ(current_program(), static_cast<GLint>(p->program));
    // The log has this layout even when linking succeeds.
    EXPECT_EQ(std::string(p->info_log, 3), "VS:");
    EXPECT_NE(std::strstr(p->info_log, "\nFS:"), nullptr);
    EXPECT_EQ(p->position_location, 0);  // bound before linking
    EXPECT_NE(p->projection_location, -1);
    EXPECT_NE(p->modelview_location, -1);
    EXPECT_NE(p->viewmatrix_location, -1);
    EXPECT_EQ(p->modelmatrix_location, -1);  // not in generated texts
    EXPECT_NE(p->normal_matrix_location, -1);
    EXPECT_NE(p->normal_location, -1);
    EXPECT_NE(p->texture_matrix_location, -1);
    EXPECT_NE(p->texcoord_in_locations[0], -1);
    EXPECT_EQ(p->texcoord_in_locations[1], -1);  // sphere map: not looked up
    EXPECT_EQ(p->texcoord_in_locations[2], -1);  // reflection: not looked up
    EXPECT_NE(p->uniform_locations[0], -1);
    for (int k = 1; k < 24; ++k) EXPECT_EQ(p->uniform_locations[k], -1) << k;
    EXPECT_NE(p->light_position_locations[0], -1);
    EXPECT_EQ(p->light_position_locations[1], -1);
    // Samplers Texture0..Texture2 are set to units 0..2, one per slot.
    EXPECT_EQ(sampler_value(p->program, "Texture0"), 0);
    EXPECT_EQ(sampler_value(p->program, "Texture1"), 1);
    EXPECT_EQ(sampler_value(p->program, "Texture2"), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every valid combination of slot kinds, combine functions, fog, lights and
// animated values links.
TEST_F(GlslProgramGl, EveryValidCombinationLinks) {
    Material* m = glsl_add_material(&pools);
    const float lv[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1, 2, 3};
    // The two lights differ only in the third argument, 0 against 0x1FF; `light_b` is used in the
    // animated half.
    const uint16_t light_a = glsl_add_light(&pools, lv, 0);
    const uint16_t light_b = glsl_add_light(&pools, lv, 0x1FF);
    int count = 0, failures = 0;
    // 5 kinds per slot, three slots (125), 4 light combinations, 3 fog settings and 2 animation
    // settings: 3000 compiles.
    for (int s0 = 0; s0 < SLOT_KINDS; ++s0)
        for (int s1 = 0; s1 < SLOT_KINDS; ++s1)
            for (int s2 = 0; s2 < SLOT_KINDS; ++s2)
                for (int lights = 0; lights < 4; ++lights)
                    for (int fog = 0; fog < 3; ++fog)
                        for (int animated = 0; animated < 2; ++animated) {
                            set_slot(m, &pools, 0, s0);
                            set_slot(m, &pools, 1, s1);
                            set_slot(m, &pools, 2, s2);
                            // The combine functions are derived from the running count so they
                            // vary across the table. For example, count 5 gives functions 1, 1 and
                            // 2.
                            m->function[0] = static_cast<uint8_t>(count % 4);
                            m->function[1] = static_cast<uint8_t>((count / 4) % 6);
                            m->function[2] = static_cast<uint8_t>(count % 3);
                            uint16_t light = animated ? light_b : light_a;
                            // Bit 0 of `lights` enables `light1` and bit 1 enables `light2`.
                            m->light1 = (lights & 1) ? light : 0;
                            m->light2 = (lights & 2) ? light : 0;
                            // With fog on, fog types 1..3 rotate with the count.
                            m->fogtype = static_cast<uint8_t>(fog ? 1 + count % 3 : 0);
                            // A fog colour handle is used only when fog is 2.
                            m->fogcolor = fog == 2 ? light : 0;
                            m->normalization = static_cast<uint8_t>(count & 1);
                            uint8_t d = static_cast<uint8_t>(animated);
                            m->red_dynamic = m->green_dynamic = m->blue_dynamic = m->alpha_dynamic = d;
                            m->fogstart_dynamic = m->fogend_dynamic = d;
                            if (animated) {
                                m->red.slot = 1;
                                m->green.slot = 2;
                                m->blue.slot = 3;
                                m->alpha.slot = 4;
                                m->fogstart.slot = 5;
                                m->fogend.slot = 6;
                            } else {
                                // Static values are fixed so only the animated flag changes the
                                // text between the two halves.
                                m->red.f = m->green.f = m->blue.f = m->alpha.f = 0.75f;
                                m->fogstart.f = 1.0f;
                                m->fogend.f = 10.0f;
                            }
                            generate(m);
                            glsl_compile(m, GLSL_GENERATED);
                            ++count;
                            // Every failure is counted, but only the first five are printed with
                            // their texts, to keep the output bounded.
                            if (m->generated->linked != 1 && ++failures <= 5) {
                                ADD_FAILURE() << "slots " << s0 << s1 << s2 << " lights " << lights << " fog " << fog
                                              << " animated " << animated << " functions " << int(m->function[0])
                                              << int(m->function[1]) << "\n"
                                              << m->generated->info_log << "\n"
                                              << glsl_vertex_of(m->generated) << "\n"
                                              << glsl_fragment_of(m->generated);
                            }
                        }
    EXPECT_EQ(failures, 0);
    // 125 x 4 x 3 x 2 = 3000.
    EXPECT_EQ(count, 125 * 4 * 3 * 2);
    // The full table of combine functions, on two mesh-mapped 2D textures and
    // on a 2D texture under a cube map.
    for (int second = 0; second < 2; ++second)
        for (int f0 = 0; f0 < 5; ++f0)
            for (int f1 = 0; f1 < 8; ++f1) {
                // 2 x 5 x 8 = 80 compiles. Slot 3 holds a 2D texture only for odd `f1`, so
                // function 1 is tried both with and without a third texture.
                set_slot(m, &pools, 0, SLOT_2D_NONE);
                set_slot(m, &pools, 1, second ? SLOT_CUBE_REFLECTION : SLOT_2D_NONE);
                set_slot(m, &pools, 2, f1 % 2 ? SLOT_2D_NONE : SLOT_UNSET);
                m->function[0] = static_cast<uint8_t>(f0);
                m->function[1] = static_cast<uint8_t>(f1);
                generate(m);
                glsl_compile(m, GLSL_GENERATED);
                EXPECT_EQ(m->generated->linked, 1) << f0 << " " << f1 << "\n"
                                                   << m->generated->info_log << glsl_fragment_of(m->generated);
            }
}

// Settings that do not fit together fail to link; the program is marked
// unusable, keeps its log and leaves no program current.
TEST_F(GlslProgramGl, MismatchedTextureKindAndSourceFailsAsUnusable) {
    struct Case {
        uint8_t type, cgenmode;
    };
    // 2D and procedural textures under reflection, a cube map without reflection, and type 7,
    // which none of the named kinds matches.
    const Case cases[] = {{VTTEX_BITMAP, TEXGEN_REFLECTION},
                          {VTTEX_PROCEDURAL, TEXGEN_REFLECTION},
                          {VTTEX_CUBEMAP, TEXGEN_NONE},
                          {VTTEX_CUBEMAP, TEXGEN_SPHERE},
                          {7, TEXGEN_SPHERE}};
    // A working program is built first so each case can make it current before compiling.
    Material* good = glsl_add_material(&pools);
    build(good);
    ASSERT_EQ(good->generated->linked, 1);
    for (const Case& c : cases) {
        Material* m = glsl_add_material(&pools);
        m->texture1 = glsl_add_vttexture(&pools, c.type, 1);
        m->cgenmode[0] = c.cgenmode;
        generate(m);
        // The failed compile must leave 0 current, not the program still bound from earlier.
        glUseProgram(good->generated->program);  // what the last draw left current
        glsl_compile(m, GLSL_GENERATED);
        const GlslProgram* p = m->generated;
        EXPECT_EQ(p->linked, 0) << int(c.type) << " " << int(c.cgenmode);
        EXPECT_EQ(std::string(p->info_log, 3), "VS:");
        EXPECT_NE(std::strstr(p->info_log, "\nFS:"), nullptr);
        // The program name is kept even though linking failed.
        EXPECT_NE(p->program, 0u);
        EXPECT_EQ(current_program(), 0);
        expect_all_locations_unset(p);
        // An unlinked program gives the material no program to draw with.
        EXPECT_EQ(material_program_in_use(m, pools.materials), nullptr);
    }
}

TEST_F(GlslProgramGl, BrokenVertexTextLogsTheCompilerBeforeFs) {
    Material* m = glsl_add_material(&pools);
    glsl_set_custom(m, "void main(void) { gl_Position = undefined_thing; }",
                    "void main(void) { gl_FragColor = vec4(1.0); }");
    glsl_compile(m, GLSL_CUSTOM);
    const GlslProgram* p = &m->custom;
    EXPECT_EQ(p->linked, 0);
    std::string log(p->info_log);
    ASSERT_GT(log.size(), 8u);
    EXPECT_EQ(log.substr(0, 3), "VS:");
    size_t fs = log.find("\nFS:");
    ASSERT_NE(fs, std::string::npos);
    // The compiler's message sits between "VS:" and "\nFS:".
    EXPECT_GT(fs, 3u);  // the compiler's text sits between
    EXPECT_NE(log.find("undefined_thing"), std::string::npos) << log;
    // The vertex part holds at most 249 characters after its three-character prefix.
    EXPECT_LE(fs, 3u + 249u);
    EXPECT_EQ(current_program(), 0);
}

// A log longer than a part holds is cut at 249 characters, and the fragment
// part still follows it.
TEST_F(GlslProgramGl, LongLogsAreCutPerPart) {
    std::string bad_vertex = "void main(void) {\n";
    std::string bad_fragment = "void main(void) {\n";
    // Forty undefined names make each compiler log far longer than 249 characters.
    for (int i = 0; i < 40; ++i) {
        bad_vertex += "  gl_Position = missing_vertex_name_" + std::to_string(i) + ";\n";
        bad_fragment += "  gl_FragColor = missing_fragment_name_" + std::to_string(i) + ";\n";
    }
    bad_vertex += "}";
    bad_fragment += "}";
    Material* m = glsl_add_material(&pools);
    glsl_set_custom(m, bad_vertex, bad_fragment);
    glsl_compile(m, GLSL_CUSTOM);
    const GlslProgram* p = &m->custom;
    EXPECT_EQ(p->linked, 0);
    EXPECT_EQ(std::string(p->info_log, 3), "VS:");
    // 3 characters of "VS:" plus 249 of log puts "\nFS:" at offset 252.
    EXPECT_EQ(std::string(p->info_log + 252, 4), "\nFS:");
    // 3 + 249 + 4 = 256 characters before the fragment log, plus its 249.
    EXPECT_EQ(std::strlen(p->info_log), 256u + 249u);
}

// A shader name that is not a shader makes the GL write no length: the
// log offset starts at 0 and the fragment part follows "VS:" at once.
TEST_F(GlslProgramGl, LogOffsetStartsAtZeroWhenTheGlWritesNoLength) {
    Material* m = glsl_add_material(&pools);
    glsl_set_custom(m, "void main(void) { gl_Position = vec4(0.0); }", "void main(void) { gl_FragColor = vec4(1.0); }");
    // A program name passed as a shader makes the shader queries fail without writing a length.
    GLuint not_a_shader = glCreateProgram();
    m->custom.vertex_shader = not_a_shader;
    // Filling with 'x' exposes any byte the compile leaves unwritten.
    std::memset(m->custom.info_log, 'x', sizeof m->custom.info_log);
    glsl_compile(m, GLSL_CUSTOM);
    EXPECT_EQ(std::string(m->custom.info_log, 7), "VS:\nFS:");
    EXPECT_EQ(m->custom.linked, 0);
    // The final byte is 0, so the buffer ends terminated even though most of it was never written.
    EXPECT_EQ(m->custom.info_log[511], 0);
    // The borrowed name is taken back before the test deletes it itself.
    m->custom.vertex_shader = 0;
    glDeleteProgram(not_a_shader);
    // Clears the error the invalid shader name raised.
    glGetError();
}

// Own shaders asked for without texts: empty texts and null holders both
// fail to compile, safely.
TEST_F(GlslProgramGl, MissingCustomTextsCompileAsEmpty) {
    Material* with_empty = glsl_add_material(&pools);
    glsl_set_custom(with_empty, "", "");
    glsl_compile(with_empty, GLSL_CUSTOM);
    EXPECT_EQ(with_empty->custom.linked, 0);
    EXPECT_EQ(std::string(with_empty->custom.info_log, 3), "VS:");

    Material* with_null = glsl_add_material(&pools);
    // GLSL is enabled but no texts are set, so the text holders stay null.
    with_null->enable_glsl = 1;
    glsl_compile(with_null, GLSL_CUSTOM);
    EXPECT_EQ(with_null->custom.linked, 0);
    // A program name is still created for the failed attempt.
    EXPECT_NE(with_null->custom.program, 0u);
    EXPECT_NE(std::strstr(with_null->custom.info_log, "\nFS:"), nullptr);
    EXPECT_EQ(material_program_in_use(with_null, pools.materials), nullptr);

    Material* half = glsl_add_material(&pools);
    glsl_set_custom(half, "void main(void) { gl_Position = vec4(0.0); }", "");
    // `fragment_text` points to the string's pointer: the string and its holder are freed, so only
    // the vertex text remains.
    std::free(*half->custom.fragment_text);
    std::free(half->custom.fragment_text);
    half->custom.fragment_text = nullptr;
    glsl_compile(half, GLSL_CUSTOM);
    EXPECT_EQ(half->custom.linked, 0);
}

TEST_F(GlslProgramGl, RecompilingKeepsTheNamesAndTwoAttachedShaders) {
    Material* m = glsl_add_material(&pools);
    m->texture1 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 1);
    generate(m);
    glsl_compile(m, GLSL_GENERATED);
    GlslProgram* p = m->generated;
    ASSERT_EQ(p->linked, 1);
    // Names and the texcoord location are saved to compare after recompiling.
    const GLuint vs = p->vertex_shader, fs = p->fragment_shader, prog = p->program;
    const GLint texcoord = p->texcoord_in_locations[0];
    EXPECT_NE(texcoord, -1);
    // An animated red value and a sphere map on slot 1 change the text: a uniform appears and the
    // texcoord attribute goes.
    m->red_dynamic = 1;
    m->red.slot = 2;
    m->cgenmode[0] = TEXGEN_SPHERE;
    generate(m);
    glsl_compile(m, GLSL_GENERATED);
    EXPECT_EQ(p->linked, 1) << p->info_log;
    EXPECT_EQ(p->vertex_shader, vs);
    EXPECT_EQ(p->fragment_shader, fs);
    EXPECT_EQ(p->program, prog);
    GLint attached = 0;
    glGetProgramiv(prog, GL_ATTACHED_SHADERS, &attached);
    // Recompiling reuses both shaders without attaching extra ones.
    EXPECT_EQ(attached, 2);
    EXPECT_NE(p->uniform_locations[0], -1);  // the new text's u1
    EXPECT_EQ(p->texcoord_in_locations[0], -1);
    // A failed text and a good one again: the same names, usable again.
    m->cgenmode[0] = TEXGEN_REFLECTION;
    generate(m);
    glsl_compile(m, GLSL_GENERATED);
    EXPECT_EQ(p->linked, 0);
    m->cgenmode[0] = TEXGEN_NONE;
    generate(m);
    glsl_compile(m, GLSL_GENERATED);
    EXPECT_EQ(p->linked, 1);
    EXPECT_EQ(p->program, prog);
    glGetProgramiv(prog, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
}

// Slot 2 without slot 1 still looks up its attribute and sets its sampler,
// on the Material's own slots for a custom program too.
TEST_F(GlslProgramGl, SecondSlotAloneIsLocated) {
    Material* m = glsl_add_material(&pools);
    // Only `texture2` is set; slot 1 stays empty.
    m->texture2 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 1);
    glsl_set_custom(m,
                    "attribute vec4 Position;\nattribute vec2 TexCoordIn2;\nvarying vec2 t;\n"
                    "void main(void) { t = TexCoordIn2; gl_Position = Position; }",
                    "uniform sampler2D Texture1;\nvarying vec2 t;\n"
                    "void main(void) { gl_FragColor = texture2D(Texture1, t); }");
    glsl_compile(m, GLSL_CUSTOM);
    ASSERT_EQ(m->custom.linked, 1) << m->custom.info_log;
    EXPECT_NE(m->custom.texcoord_in_locations[1], -1);
    EXPECT_EQ(m->custom.texcoord_in_locations[0], -1);
    // The second slot's sampler, named Texture1, is set to unit 1.
    EXPECT_EQ(sampler_value(m->custom.program, "Texture1"), 1);
}

// Attribute 0 is "Position" whatever the shader declares first, so a custom
// pair fed only its position draws on a compatibility context.
TEST_F(GlslProgramGl, PositionIsAttributeZeroAndDraws) {
    Material* m = glsl_add_material(&pools);
    // Position is declared third, after Normal and TexCoordIn1.
    glsl_set_custom(m,
                    "attribute vec3 Normal;\nattribute vec2 TexCoordIn1;\nattribute vec4 Position;\n"
                    "varying vec4 c;\n"
                    "void main(void) { c = vec4(Normal, 1.0) + vec4(TexCoordIn1, 0.0, 0.0);"
                    " gl_Position = Position; }",
                    "varying vec4 c;\nvoid main(void) { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) + c * 0.0; }");
    glsl_compile(m, GLSL_CUSTOM);
    ASSERT_EQ(m->custom.linked, 1) << m->custom.info_log;
    // Position is still attribute 0 because it is bound before linking.
    EXPECT_EQ(m->custom.position_location, 0);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A copy, so the material's own normal location is left as the compiler found it.
    GlslProgram draw = m->custom;
    draw.normal_location = -1;  // only Position is fed
    glsl_draw_rect(&draw, -1, -1, 1, 1);
    // The centre pixel of the 64 x 64 target; `c * 0.0` leaves pure green.
    std::vector<uint8_t> px = vt_test_read_rgb(32, 32, 1, 1);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
}

TEST_F(GlslProgramGl, IdenticalMaterialsShareTheFirstProgram) {
    uint16_t slots[6];
    Material* ms[6];
    // 0, 1, 2 identical but for their Variables; 3 changes a static value;
    // 4 repeats 3; 5 repeats 0.
    const int32_t red_slots[6] = {4, 5, 6, 4, 7, 8};
    const float greens[6] = {0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f};
    // Added before the others; it is never built, so it has no generated program.
    Material* no_program = glsl_add_material(&pools);  // skipped: has no generated program
    (void)no_program;
    for (int i = 0; i < 6; ++i) {
        ms[i] = glsl_add_material(&pools, &slots[i]);
        ms[i]->red_dynamic = 1;
        ms[i]->red.slot = red_slots[i];
        ms[i]->green.f = greens[i];
        build(ms[i]);
    }
    EXPECT_EQ(ms[0]->generated->shared_from, 0u);
    EXPECT_NE(ms[0]->generated->program, 0u);
    EXPECT_EQ(ms[0]->generated->linked, 1);
    for (int i : {1, 2, 5}) {
        EXPECT_EQ(ms[i]->generated->shared_from, slots[0]) << i;
        EXPECT_EQ(ms[i]->generated->program, 0u);
        EXPECT_EQ(ms[i]->generated->vertex_shader, 0u);
        EXPECT_EQ(ms[i]->generated->fragment_shader, 0u);
        // A sharing material keeps its own Variable slot, so the one program is fed per-material
        // values.
        EXPECT_EQ(ms[i]->generated->uniform_variables[0], red_slots[i]);
        EXPECT_EQ(material_program_in_use(ms[i], pools.materials), ms[0]->generated);
    }
    EXPECT_EQ(ms[3]->generated->shared_from, 0u);
    EXPECT_NE(ms[3]->generated->program, 0u);
    EXPECT_EQ(ms[4]->generated->shared_from, slots[3]);
    EXPECT_EQ(material_program_in_use(ms[3], pools.materials), ms[3]->generated);

    std::set<std::string> texts;
    std::set<GLuint> programs;
    for (Material* m : ms) {
        // '\1' separates the vertex and fragment texts so different splits of the same characters
        // do not collide.
        texts.insert(glsl_vertex_of(m->generated) + '\1' + glsl_fragment_of(m->generated));
        const GlslProgram* use = material_program_in_use(m, pools.materials);
        ASSERT_NE(use, nullptr);
        programs.insert(use->program);
        if (m->generated->program) {
            EXPECT_TRUE(glIsProgram(m->generated->program));
        }
    }
    // Two distinct text pairs give exactly two GL programs in use.
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(programs.size(), texts.size());
}

TEST_F(GlslProgramGl, FreeingReleasesTextsAndGlObjects) {
    Material* m = glsl_add_material(&pools);
    build(m);
    GlslProgram* p = m->generated;
    const GLuint vs = p->vertex_shader, fs = p->fragment_shader, prog = p->program;
    ASSERT_TRUE(glIsProgram(prog));
    // A program that is still current would only be marked for deletion, and `glIsProgram` would
    // still report it.
    glUseProgram(0);
    glsl_free_program(p);
    EXPECT_EQ(p->vertex_text, nullptr);
    EXPECT_EQ(p->fragment_text, nullptr);
    EXPECT_EQ(p->program, 0u);
    EXPECT_EQ(p->vertex_shader, 0u);
    EXPECT_EQ(p->fragment_shader, 0u);
    EXPECT_EQ(p->linked, 0);
    EXPECT_FALSE(glIsProgram(prog));
    EXPECT_FALSE(glIsShader(vs));
    EXPECT_FALSE(glIsShader(fs));
    // Freed fields are left at 0 and null, so a second call and a null pointer do nothing.
    glsl_free_program(p);  // twice is harmless
    glsl_free_program(nullptr);
}
