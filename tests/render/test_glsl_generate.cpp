/*
 * Tests glsl_generate, which writes vertex and fragment shader texts for a Material from its
 * colour, up to two lights, fog and up to three textures, and stores them in the GlslProgram at
 * m->generated. Each test gets fresh pools from GenFixture, adds materials, lights and textures by
 * handle, generates, then compares whole texts or looks for substrings. Each animated value
 * becomes a float uniform u1, u2 and so on: vertex names come first and fragment names continue
 * the count. Its slot is stored at the same index of uniform_variables, while static values appear
 * as six-decimal literals.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/glsl.h"
#include "render/material.h"
#include "vt_glsl_fixture.h"
#include "vt_test.h"

namespace {

// These declarations open every vertex text in these tests, even a colour-only one with no
// lighting.
const std::string kHeader =
    "attribute vec4 Position;\nuniform mat4 Projection;\nuniform mat4 Modelview;\nattribute vec3 Normal;\n"
    "uniform mat3 NormalMatrix;\n";

// Gives each test its own pools, so handles added in one test don't resolve in another. generate
// resolves the material's Light and texture handles against the lights and vttextures pools.
struct GenFixture : ::testing::Test {
    GlslPools pools;
    void SetUp() override { pools = glsl_pools_create(); }
    void TearDown() override { glsl_pools_destroy(&pools); }
    std::string vertex(const Material* m) { return glsl_vertex_of(m->generated); }
    std::string fragment(const Material* m) { return glsl_fragment_of(m->generated); }
    void generate(Material* m) { glsl_generate(m, pools.lights, pools.vttextures); }
};

// Used where only pieces of a text matter, not the whole of it.
bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

using GlslGenerate = GenFixture;

TEST_F(GlslGenerate, ColourOnlyGivesTheExactTexts) {
    Material* m = glsl_add_material(&pools);
    m->red.f = 1.0f;
    m->green.f = 0.5f;
    m->blue.f = 0.0f;
    m->alpha.f = 1.0f;
    generate(m);
    ASSERT_NE(m->generated, nullptr);
    const std::string want_vertex = kHeader +
                                    "varying vec4 Color;\n"
                                    "void main(void)\n{\n"
                                    "  vec4 mp = Modelview * Position;\n"
                                    "  Color = vec4(1.000000, 0.500000, 0.000000, 1.000000);\n"
                                    "  gl_Position = Projection * mp;\n"
                                    "}";
    const std::string want_fragment = "varying vec4 Color;\nvoid main(void)\n{\n  gl_FragColor = Color;\n}";
    // 286 is the length of kHeader plus the body. vertex_length must equal it exactly, so no
    // terminator or padding is counted.
    EXPECT_EQ(want_vertex.size(), 286u);
    EXPECT_EQ(vertex(m), want_vertex);
    EXPECT_EQ(m->generated->vertex_length, 286u);
    EXPECT_EQ(std::string(*m->generated->vertex_text), want_vertex);  // NUL-terminated
    EXPECT_EQ(fragment(m), want_fragment);
    EXPECT_EQ(m->generated->fragment_length, want_fragment.size());
    EXPECT_EQ(std::string(*m->generated->fragment_text), want_fragment);
    // With nothing animated, no slot is recorded. Generating alone creates no GL program or
    // shaders, so the GL names below stay 0.
    for (int k = 0; k < 24; ++k) EXPECT_EQ(m->generated->uniform_variables[k], 0) << k;
    EXPECT_EQ(m->generated->info_log[0], 0);
    EXPECT_EQ(m->generated->program, 0u);
    EXPECT_EQ(m->generated->vertex_shader, 0u);
    EXPECT_EQ(m->generated->fragment_shader, 0u);
    EXPECT_EQ(m->generated->shared_from, 0u);
}

// Names go in the order colour, light, then fog. Red slot 7 becomes u1, alpha slot 8 becomes u2,
// and the light's values[4] slot 9 becomes u3. Fog start slot 10 becomes u4 in the fragment text,
// giving uniform_variables 7, 8, 9, 10.
TEST_F(GlslGenerate, AnimatedValuesAreNamedInUniformOrder) {
    Material* m = glsl_add_material(&pools);
    m->red_dynamic = 1;
    m->red.slot = 7;
    m->green.f = 0.25f;
    m->blue.f = 0.75f;
    m->alpha_dynamic = 1;
    m->alpha.slot = 8;
    const float lv[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.6f, 1, 2, 3};
    // The third argument is a mask of animated values, and bit 4 marks values[4]. The texts show
    // values 0 to 2 filling ambient1 and 3 to 5 filling diffuse1, so values[4] is diffuse1's
    // second component.
    uint16_t light = glsl_add_light(&pools, lv, 1u << 4);
    pool_item<Light>(light, pools.lights)->values[4].slot = 9;
    m->light1 = light;
    // Fog type 1 with no fog colour Light gives the white fog colour literal.
    m->fogtype = 1;
    m->fogstart_dynamic = 1;
    m->fogstart.slot = 10;
    m->fogend.f = 50.0f;
    generate(m);

    const std::string want_vertex =
        kHeader +
        "uniform mat4 Viewmatrix;\n"
        "varying vec4 Color;\n"
        "uniform float u1;\nuniform float u2;\n"
        "uniform vec4 LightPosition1;\nuniform float u3;\n"
        "void main(void)\n{\n"
        "  vec4 mp = Modelview * Position;\n"
        "  vec3 n = NormalMatrix * Normal;\n"
        "  vec4 basecolor = vec4(u1, 0.250000, 0.750000, u2);\n"
        "  vec3 ambient1 = vec3(0.100000, 0.200000, 0.300000);\n"
        "  vec3 diffuse1 = vec3(0.400000, u3, 0.600000);\n"
        "  vec3 ul1 = vec3(normalize(Viewmatrix * LightPosition1 - mp));\n"
        "  float f1 = max(dot(n, ul1), 0.0);\n"
        "  Color = vec4(min(basecolor.x * (f1 * diffuse1.x + ambient1.x), 1.0), min(basecolor.y * (f1 * diffuse1.y "
        "+ ambient1.y), 1.0), min(basecolor.z * (f1 * diffuse1.z + ambient1.z), 1.0), basecolor.w);\n"
        "  gl_Position = Projection * mp;\n"
        "}";
    const std::string want_fragment =
        "varying vec4 Color;\n"
        "uniform float u4;\n"
        "void main(void)\n{\n"
        "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n"
        "  float fogstart = u4;\n"
        "  float fogend = 50.000000;\n"
        "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n"
        "  fogcolor.w = Color.w;\n"
        "  gl_FragColor = mix(Color, fogcolor, clamp(z, 0.0, 1.0));\n"
        "}";
    EXPECT_EQ(vertex(m), want_vertex);
    EXPECT_EQ(fragment(m), want_fragment);
    const int32_t want_slots[4] = {7, 8, 9, 10};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->generated->uniform_variables[k], want_slots[k]) << k;
    for (int k = 4; k < 24; ++k) EXPECT_EQ(m->generated->uniform_variables[k], 0) << k;
}

// Three textures (2D from the mesh, cube reflection, rotated sphere map),
// light2 only with normalisation, and fog with an animated colour and end.
TEST_F(GlslGenerate, ThreeTexturesLightTwoAndColouredFogGiveTheExactTexts) {
    Material* m = glsl_add_material(&pools);
    m->red.f = m->green.f = m->blue.f = 0.5f;
    m->alpha.f = 1.0f;
    // normalization wraps the transformed normal in normalize().
    m->normalization = 1;
    const float lv[9] = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.0f, 0, 0, 0};
    // With only light2 set, the lighting terms are numbered 2 and use LightPosition2. Bit 5
    // animates its blue diffuse value, which becomes u1.
    m->light2 = glsl_add_light(&pools, lv, 1u << 5);
    pool_item<Light>(m->light2, pools.lights)->values[5].slot = 5;
    const float fv[9] = {0, 0, 0, 0.0f, 0.5f, 0.75f, 0, 0, 0};
    // The fog colour is stored as a Light whose values 3 to 5 give the fog RGB. Bit 3 animates the
    // red part, which becomes u2 in the fragment text.
    m->fogcolor = glsl_add_light(&pools, fv, 1u << 3);
    pool_item<Light>(m->fogcolor, pools.lights)->values[3].slot = 6;
    m->fogtype = 2;
    m->fogstart.f = 1.0f;
    m->fogend_dynamic = 1;
    m->fogend.slot = 11;
    // The bitmap and the procedural texture both sample as sampler2D with vec2 coordinates, while
    // the cube map gets samplerCube with vec3 coordinates.
    m->texture1 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 1);
    m->texture2 = glsl_add_vttexture(&pools, VTTEX_CUBEMAP, 1);
    m->texture3 = glsl_add_vttexture(&pools, VTTEX_PROCEDURAL, 1);
    // NONE copies TexCoordIn1 through, and REFLECTION turns the reflected vector r by the upper
    // 3x3 of TextureMatrix. SPHERE maps r to rr and offsets it by 0.5.
    m->cgenmode[0] = TEXGEN_NONE;
    m->cgenmode[1] = TEXGEN_REFLECTION;
    m->cgenmode[2] = TEXGEN_SPHERE;
    m->rotation[2] = 1;
    // With three textures, the DOT3 statement combines units 1 and 2, and then Color times the
    // third texture is added.
    m->function[0] = COMBINE1_MODULATE_RGB;
    m->function[1] = COMBINE2_DOT3;
    m->function[2] = 9;  // never read
    generate(m);

    const std::string want_vertex =
        kHeader +
        "uniform mat4 Viewmatrix;\n"
        "varying vec2 TexCoordOut1;\nattribute vec2 TexCoordIn1;\n"
        "varying vec3 TexCoordOut2;\n"
        "varying vec2 TexCoordOut3;\n"
        "uniform mat4 TextureMatrix;\n"
        "varying vec4 Color;\n"
        "uniform vec4 LightPosition2;\nuniform float u1;\n"
        "void main(void)\n{\n"
        "  vec4 mp = Modelview * Position;\n"
        "  vec3 n = normalize(NormalMatrix * Normal);\n"
        "  vec4 basecolor = vec4(0.500000, 0.500000, 0.500000, 1.000000);\n"
        "  vec3 ambient2 = vec3(0.200000, 0.200000, 0.200000);\n"
        "  vec3 diffuse2 = vec3(0.800000, 0.800000, u1);\n"
        "  vec3 ul2 = vec3(normalize(Viewmatrix * LightPosition2 - mp));\n"
        "  float f2 = max(dot(n, ul2), 0.0);\n"
        "  Color = vec4(min(basecolor.x * (f2 * diffuse2.x + ambient2.x), 1.0), min(basecolor.y * (f2 * diffuse2.y "
        "+ ambient2.y), 1.0), min(basecolor.z * (f2 * diffuse2.z + ambient2.z), 1.0), basecolor.w);\n"
        "  vec3 ue = normalize(vec3(mp));\n  vec3 r = reflect(ue, n);\n"
        "  float rz = r.z + 1.0;\n  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + rz * rz);\n"
        "  vec2 rr;\n  rr.x = r.x / m;\n  rr.y = r.y / m;\n"
        "  TexCoordOut1 = TexCoordIn1;\n"
        "  TexCoordOut2.x = TextureMatrix[0][0] * r.x + TextureMatrix[0][1] * r.y + TextureMatrix[0][2] * r.z;\n"
        "  TexCoordOut2.y = TextureMatrix[1][0] * r.x + TextureMatrix[1][1] * r.y + TextureMatrix[1][2] * r.z;\n"
        "  TexCoordOut2.z = TextureMatrix[2][0] * r.x + TextureMatrix[2][1] * r.y + TextureMatrix[2][2] * r.z;\n"
        "  TexCoordOut3.s = TextureMatrix[0][0] * rr.x + TextureMatrix[0][1] * rr.y + 0.5;\n"
        "  TexCoordOut3.t = TextureMatrix[1][0] * rr.x + TextureMatrix[1][1] * rr.y + 0.5;\n"
        "  gl_Position = Projection * mp;\n"
        "}";
    const std::string want_fragment =
        "varying vec2 TexCoordOut1;\nuniform sampler2D Texture0;\n"
        "varying vec3 TexCoordOut2;\nuniform samplerCube Texture1;\n"
        "varying vec2 TexCoordOut3;\nuniform sampler2D Texture2;\n"
        "varying vec4 Color;\n"
        "uniform float u2;\nuniform float u3;\n"
        "void main(void)\n{\n"
        "  vec4 fogcolor = vec4(u2, 0.500000, 0.750000, 1.0);\n"
        "  float fogstart = 1.000000;\n"
        "  float fogend = u3;\n"
        "  float z = (gl_FragCoord.z / gl_FragCoord.w - fogstart) / (fogend - fogstart);\n"
        "  vec4 texunit1 = vec4(Color.x, Color.y, Color.z, 1.0) * texture2D(Texture0, TexCoordOut1);\n"
        "  float x = dot((texunit1.rgb - 0.5) * 2.0, (textureCube(Texture1, TexCoordOut2).rgb - 0.5) * 2.0);\n"
        "  x = clamp(x, 0.0, 1.0);\n"
        "  vec4 texunit2 = vec4(x, x, x, 0.0) + Color * texture2D(Texture2, TexCoordOut3);\n"
        "  fogcolor.w = texunit2.w;\n"
        "  gl_FragColor = mix(texunit2, fogcolor, clamp(z, 0.0, 1.0));\n"
        "}";
    EXPECT_EQ(vertex(m), want_vertex);
    EXPECT_EQ(fragment(m), want_fragment);
    // Slots follow name order: light2's blue diffuse is 5, the fog red is 6 and the fog end is 11.
    // Nothing else is animated.
    EXPECT_EQ(m->generated->uniform_variables[0], 5);
    EXPECT_EQ(m->generated->uniform_variables[1], 6);
    EXPECT_EQ(m->generated->uniform_variables[2], 11);
    EXPECT_EQ(m->generated->uniform_variables[3], 0);
}

// The unit-0 and unit-1 combine pieces, one statement each.
TEST_F(GlslGenerate, CombineFunctionsWriteTheirStatements) {
    struct Case {
        uint8_t f0, f1;
        const char* unit1;
        const char* unit2;
    };
    // For the first unit: 0 gives Color times texture, 1 gives the colour with alpha forced to
    // 1.0, 2 and 7 give the plain texture, and 3 gives Color plus texture. For the second unit: 0
    // adds, 1 multiplies, 3 blends by Color, 4 blends by Color.a, and 5 adds only the RGB, keeping
    // texunit1's alpha.
    const Case cases[] = {
        {0, 0, "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n",
         "  vec4 texunit2 = texunit1 + texture2D(Texture1, TexCoordOut2);\n"},
        {2, 1, "  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n",
         "  vec4 texunit2 = texunit1 * texture2D(Texture1, TexCoordOut2);\n"},
        {3, 3, "  vec4 texunit1 = Color + texture2D(Texture0, TexCoordOut1);\n",
         "  vec4 texunit2 = Color * texture2D(Texture1, TexCoordOut2) + (1.0 - Color) * texunit1;\n"},
        {7, 4, "  vec4 texunit1 = texture2D(Texture0, TexCoordOut1);\n",
         "  vec4 texunit2 = Color.a * texture2D(Texture1, TexCoordOut2) + (1.0 - Color.a) * texunit1;\n"},
        {1, 5, "  vec4 texunit1 = vec4(Color.x, Color.y, Color.z, 1.0) * texture2D(Texture0, TexCoordOut1);\n",
         "  vec4 texunit2 = texture2D(Texture1, TexCoordOut2);\n"
         "  texunit2 = texunit1 + vec4(texunit2.x, texunit2.y, texunit2.z, 0.0);\n"},
        // Above 5: the second unit passes the first unit's result on.
        {0, 6, "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n", "  vec4 texunit2 = texunit1;\n"},
        {0, 255, "  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n", "  vec4 texunit2 = texunit1;\n"},
    };
    for (const Case& c : cases) {
        Material* m = glsl_add_material(&pools);
        m->texture1 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 1);
        // The second texture samples Texture1 at TexCoordOut2.
        m->texture2 = glsl_add_vttexture(&pools, VTTEX_BITMAP, 2);
        m->function[0] = c.f0;
        m->function[1] = c.f1;
        generate(m);
        std::string f = fragment(m);
        // The two statements and the final assignment must appear back to back, so no other
        // statement may come between them.
        EXPECT_TRUE(has(f, std::string(c.unit1) + c.unit2 + "  gl_FragColor = texunit2;\n}"))
            << int(c.f0) << " " << int(c.f1) << "\n"
            << f;
    }
}

// Edge cases told by what their texts must and must not contain.
TEST_F(GlslGenerate, EdgeCasesWriteTheirPieces) {
    // Each case prepares a fresh material, then lists pieces that the vertex and fragment texts
    // must and must not contain.
    struct Case {
        const char* name;
        void (*set)(Material*, GlslPools*);
        std::vector<std::string> vertex_has, vertex_lacks, fragment_has, fragment_lacks;
    };
    // A lone texture2 still gets its unit-2 declarations and sampler Texture1. It gets no
    // coordinate assignment, no texunit statement and no normal, and the fragment keeps
    // gl_FragColor = Color.
    const Case cases[] = {
        {"texture2 without texture1",
         [](Material* m, GlslPools* p) { m->texture2 = glsl_add_vttexture(p, VTTEX_BITMAP, 1); },
         {"varying vec2 TexCoordOut2;\nattribute vec2 TexCoordIn2;\nvarying vec4 Color;\n"},
         {"TexCoordOut2 = ", "vec3 n"},
         {"varying vec2 TexCoordOut2;\nuniform sampler2D Texture1;\nvarying vec4 Color;\n",
          "  gl_FragColor = Color;\n}"},
         {"texunit"}},
        {"cgenmode 3",
         [](Material* m, GlslPools* p) {
             m->texture1 = glsl_add_vttexture(p, VTTEX_BITMAP, 1);
             // cgenmode 3 declares the varying and computes n, ue and r before gl_Position. It
             // reads no TexCoordIn1 and writes no TextureMatrix or sphere term m.
             m->cgenmode[0] = 3;
         },
         {"varying vec2 TexCoordOut1;\nvarying vec4 Color;\n", "  vec3 n = NormalMatrix * Normal;\n",
          "  vec3 ue = normalize(vec3(mp));\n  vec3 r = reflect(ue, n);\n  gl_Position"},
         {"TexCoordIn1", "TexCoordOut1 =", "TexCoordOut1.", "TextureMatrix", "float m"},
         {"  vec4 texunit1 = Color * texture2D(Texture0, TexCoordOut1);\n"},
         {}},
        {"NONE with rotation",
         [](Material* m, GlslPools* p) {
             m->texture1 = glsl_add_vttexture(p, VTTEX_BITMAP, 1);
             // Rotation with TEXGEN_NONE declares TextureMatrix yet copies the coordinates
             // unchanged.
             m->rotation[0] = 1;
         },
         {"attribute vec2 TexCoordIn1;\nuniform mat4 TextureMatrix;\nvarying vec4 Color;\n",
          "  TexCoordOut1 = TexCoordIn1;\n"},
         {"TextureMatrix[", "vec3 n", "rr"},
         {},
         {}},
        {"light2 only",
         [](Material* m, GlslPools* p) {
             const float v[9] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
             // With no mask argument no light value is animated, so only LightPosition2 is
             // declared before main.
             m->light2 = glsl_add_light(p, v);
         },
         {"uniform mat4 Viewmatrix;\n", "varying vec4 Color;\nuniform vec4 LightPosition2;\nvoid main",
          "  vec3 n = NormalMatrix * Normal;\n  vec4 basecolor = vec4(",
          "  Color = vec4(min(basecolor.x * (f2 * diffuse2.x + ambient2.x), 1.0)"},
         {"LightPosition1", "ambient1", "Color1"},
         {},
         {}},
        {"white fog with an animated end",
         [](Material* m, GlslPools*) {
             // Fog type 3 without a fog colour gives white fog with a start of 0. The vertex text
             // has no names, so the animated end is u1 in the fragment.
             m->fogtype = 3;
             m->fogend_dynamic = 1;
             m->fogend.slot = 4;
         },
         {},
         {"uniform float"},
         {"varying vec4 Color;\nuniform float u1;\nvoid main", "  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n",
          "  float fogstart = 0.000000;\n  float fogend = u1;\n"},
         {}},
        {"fog colour Light ignored with fog off",
         [](Material* m, GlslPools* p) {
             const float v[9] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0};
             // Fog is off here, so neither the fog colour Light nor the animated end adds any text
             // or uniform.
             m->fogcolor = glsl_add_light(p, v, 0x3F);
             m->fogend_dynamic = 1;
         },
         {},
         {},
         {"  gl_FragColor = Color;\n}"},
         {"fog", "uniform float"}},
        {"a Light slot that names no Light counts as no light",
         [](Material* m, GlslPools*) {
             // Handles 99 and 77 name nothing in these pools. So there is no lighting, and the fog
             // colour falls back to white.
             m->light1 = 99;
             m->fogtype = 1;
             m->fogcolor = 77;
         },
         {"  Color = vec4(1.000000"},
         {"Viewmatrix", "LightPosition1", "basecolor"},
         {"  vec4 fogcolor = vec4(1.0, 1.0, 1.0, 1.0);\n"},
         {}},
        {"texture types from Cubemap up are cube maps",
         [](Material* m, GlslPools* p) {
             m->texture1 = glsl_add_vttexture(p, 4, 1);
             // Raw type values 4 and 200 both give samplerCube with vec3 coordinates, while the
             // unresolved texture3 handle falls back to sampler2D.
             m->texture2 = glsl_add_vttexture(p, 200, 1);
             m->texture3 = 999;  // names no VTTexture: a 2D texture
             m->cgenmode[0] = m->cgenmode[1] = TEXGEN_REFLECTION;
         },
         {"varying vec3 TexCoordOut1;\nvarying vec3 TexCoordOut2;\n"},
         {},
         {"varying vec3 TexCoordOut1;\nuniform samplerCube Texture0;\nvarying vec3 TexCoordOut2;\nuniform "
          "samplerCube Texture1;\nvarying vec2 TexCoordOut3;\nuniform sampler2D Texture2;\n",
          "textureCube(Texture0, TexCoordOut1)", "textureCube(Texture1, TexCoordOut2)",
          " + Color * texture2D(Texture2, TexCoordOut3);\n"},
         {}},
    };
    // All cases share the fixture's pools, and each adds its own material.
    for (const Case& c : cases) {
        Material* m = glsl_add_material(&pools);
        c.set(m, &pools);
        generate(m);
        std::string v = vertex(m), f = fragment(m);
        for (const std::string& s : c.vertex_has) EXPECT_TRUE(has(v, s)) << c.name << ": " << s << "\n" << v;
        for (const std::string& s : c.vertex_lacks) EXPECT_FALSE(has(v, s)) << c.name << ": " << s << "\n" << v;
        for (const std::string& s : c.fragment_has) EXPECT_TRUE(has(f, s)) << c.name << ": " << s << "\n" << f;
        for (const std::string& s : c.fragment_lacks) EXPECT_FALSE(has(f, s)) << c.name << ": " << s << "\n" << f;
    }
}

TEST_F(GlslGenerate, TextsDependOnValuesButNotOnTheirVariables) {
    // Builds a material with animated red, static green and a light whose values[0] is animated,
    // so between calls only the slots and the green literal vary.
    auto make = [this](int32_t red_slot, float green, int32_t light_slot) {
        Material* m = glsl_add_material(&pools);
        m->red_dynamic = 1;
        m->red.slot = red_slot;
        m->green.f = green;
        const float v[9] = {0.1f, 0.1f, 0.1f, 1, 1, 1, 0, 0, 0};
        m->light1 = glsl_add_light(&pools, v, 1u << 0);
        pool_item<Light>(m->light1, pools.lights)->values[0].slot = light_slot;
        generate(m);
        return m;
    };
    Material* a = make(3, 0.5f, 4);
    Material* b = make(8, 0.5f, 9);
    Material* c = make(3, 0.5000001f, 4);
    // Texts ignore slot numbers, so a and b have identical texts while each uniform_variables
    // still holds its own slots.
    EXPECT_EQ(vertex(a), vertex(b));
    EXPECT_EQ(fragment(a), fragment(b));
    EXPECT_EQ(b->generated->uniform_variables[0], 8);
    EXPECT_EQ(b->generated->uniform_variables[1], 9);
    // 0.5000001 prints as 0.500000: equal at literal precision.
    EXPECT_EQ(vertex(a), vertex(c));
    // A green change visible at six decimals changes the vertex text.
    Material* d = make(3, 0.25f, 4);
    EXPECT_NE(vertex(a), vertex(d));
    Material* e = glsl_add_material(&pools);
    e->red.f = 1.0f;  // red static instead of animated
    e->light1 = a->light1;
    e->green.f = 0.5f;
    // Red turning static replaces u1 with a literal and moves the light's name from u2 to u1, so
    // the text differs.
    generate(e);
    EXPECT_NE(vertex(a), vertex(e));
}

TEST_F(GlslGenerate, RegeneratingReplacesTextsAndSlotsAndKeepsNames) {
    Material* m = glsl_add_material(&pools);
    m->red_dynamic = m->green_dynamic = 1;
    m->red.slot = 2;
    m->green.slot = 3;
    generate(m);
    // The fields set below stand for state from an earlier build, so the test can see which of
    // them regenerating keeps.
    GlslProgram* p = m->generated;
    p->vertex_shader = 11;
    p->fragment_shader = 12;
    p->program = 13;
    p->shared_from = 5;
    p->uniform_locations[0] = 42;
    p->texture_matrix_location = 7;
    std::snprintf(p->info_log, sizeof p->info_log, "VS:old");
    m->red_dynamic = 0;
    m->red.f = 0.5f;
    generate(m);
    // The same record is reused and its texts and slots are rewritten. Green, now the only
    // animated value, is u1 with slot 3, and the info log is emptied. GL names, shared_from and
    // locations are left as they were.
    EXPECT_EQ(m->generated, p);
    EXPECT_TRUE(has(vertex(m), "  Color = vec4(0.500000, u1, 1.000000, 1.000000);\n")) << vertex(m);
    EXPECT_EQ(p->uniform_variables[0], 3);
    EXPECT_EQ(p->uniform_variables[1], 0);
    EXPECT_EQ(p->info_log[0], 0);
    EXPECT_EQ(p->vertex_shader, 11u);
    EXPECT_EQ(p->fragment_shader, 12u);
    EXPECT_EQ(p->program, 13u);
    EXPECT_EQ(p->shared_from, 5u);
    EXPECT_EQ(p->uniform_locations[0], 42);
    EXPECT_EQ(p->texture_matrix_location, 7);
    p->vertex_shader = p->fragment_shader = p->program = 0;  // not GL names
}

TEST_F(GlslGenerate, EnsureProgramMakesAnEmptyRecordOnce) {
    Material* m = glsl_add_material(&pools);
    // A new record has no texts, zero GL names and -1 for every location checked here.
    glsl_ensure_program(m);
    GlslProgram* p = m->generated;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->vertex_text, nullptr);
    EXPECT_EQ(p->fragment_text, nullptr);
    EXPECT_EQ(p->vertex_length, 0u);
    EXPECT_EQ(p->fragment_length, 0u);
    EXPECT_EQ(p->program, 0u);
    EXPECT_EQ(p->vertex_shader, 0u);
    EXPECT_EQ(p->fragment_shader, 0u);
    EXPECT_EQ(p->shared_from, 0u);
    EXPECT_EQ(p->linked, 0);
    EXPECT_EQ(p->position_location, -1);
    EXPECT_EQ(p->texture_matrix_location, -1);
    EXPECT_EQ(p->uniform_locations[23], -1);
    EXPECT_EQ(p->light_position_locations[1], -1);
    // A second call keeps the existing record.
    glsl_ensure_program(m);
    EXPECT_EQ(m->generated, p);
    // A program without texts finds no partner and frees cleanly.
    EXPECT_EQ(glsl_find_shared(pools.materials, m), 0);
}

// At most 21 names: four colour values, two animated lights, fog colour and
// range; the fragment names follow on from the vertex ones.
TEST_F(GlslGenerate, EveryValueAnimatedUsesTwentyOneNames) {
    Material* m = glsl_add_material(&pools);
    m->red_dynamic = m->green_dynamic = m->blue_dynamic = m->alpha_dynamic = 1;
    m->fogstart_dynamic = m->fogend_dynamic = 1;
    m->red.slot = 101;
    m->green.slot = 102;
    m->blue.slot = 103;
    m->alpha.slot = 104;
    const float v[9] = {};
    m->light1 = glsl_add_light(&pools, v, 0x1FF);
    m->light2 = glsl_add_light(&pools, v, 0x3F);
    m->fogcolor = glsl_add_light(&pools, v, 0x38);
    for (int i = 0; i < 9; ++i) pool_item<Light>(m->light1, pools.lights)->values[i].slot = 201 + i;
    for (int i = 0; i < 6; ++i) pool_item<Light>(m->light2, pools.lights)->values[i].slot = 301 + i;
    for (int i = 3; i < 6; ++i) pool_item<Light>(m->fogcolor, pools.lights)->values[i].slot = 401 + i;
    m->fogstart.slot = 501;
    m->fogend.slot = 502;
    m->fogtype = 1;
    generate(m);
    // Only light values 0 to 5 take names. Light1's mask sets nine bits, yet its slots 207 to 209
    // never appear, and light2 adds 301 to 306. The fog colour's values 3 to 5 give 404 to 406,
    // and the three entries left over stay 0.
    const int32_t want[24] = {101, 102, 103, 104, 201, 202, 203, 204, 205, 206, 301, 302,
                              303, 304, 305, 306, 404, 405, 406, 501, 502, 0,   0,   0};
    for (int k = 0; k < 24; ++k) EXPECT_EQ(m->generated->uniform_variables[k], want[k]) << k;
    // The vertex text ends at u16: four colour names plus six per light.
    EXPECT_TRUE(has(vertex(m), "uniform float u16;\nvoid main")) << vertex(m);
    EXPECT_TRUE(has(fragment(m),
                    "varying vec4 Color;\nuniform float u17;\nuniform float u18;\nuniform float "
                    "u19;\nuniform float u20;\nuniform float u21;\nvoid main"))
        << fragment(m);
    EXPECT_TRUE(has(fragment(m),
                    "  vec4 fogcolor = vec4(u17, u18, u19, 1.0);\n  float fogstart = u20;\n"
                    "  float fogend = u21;\n"));
}

// A comma-decimal locale on the calling thread leaves the literals alone.
TEST_F(GlslGenerate, LiteralsIgnoreTheLocale) {
    std::string dir = vt_test_tmpdir();
    // localedef builds a de_DE locale in a temporary directory, and LOCPATH points newlocale
    // there, so no installed locale is needed.
    VtRun r = vt_test_run({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    setenv("LOCPATH", dir.c_str(), 1);
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(comma, static_cast<locale_t>(0));
    // uselocale changes only this thread's locale, and the check confirms that %f now writes a
    // decimal comma.
    locale_t old = uselocale(comma);
    char check[32];
    std::snprintf(check, sizeof check, "%f", 0.5);
    EXPECT_STREQ(check, "0,500000");
    Material* m = glsl_add_material(&pools);
    m->green.f = 0.5f;
    m->fogtype = 1;
    m->fogend.f = -2.25f;
    generate(m);
    // After generating, this thread still formats with a comma, so glsl_generate leaves the
    // caller's locale as it found it.
    std::snprintf(check, sizeof check, "%f", 0.5);
    EXPECT_STREQ(check, "0,500000");  // the caller's locale is back
    uselocale(old);
    freelocale(comma);
    // The literals keep a decimal point, including the negative fog end.
    EXPECT_TRUE(has(vertex(m), "  Color = vec4(1.000000, 0.500000, 1.000000, 1.000000);\n")) << vertex(m);
    EXPECT_TRUE(has(fragment(m), "  float fogend = -2.250000;\n")) << fragment(m);
}
