// The Material reader: properties, counted references, shader texts and
// uniforms, references that name nothing, and the build per renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/loader/loader_internal.h"
#include "database/loader/loader_util.h"
#include "render/glsl.h"
#include "vt_test.h"

namespace {

// A description of one section holding the given nodes, loaded to its end.
struct MaterialLoad {
    // Load state that loader_start_context fills and each loader_step advances.
    DemoLoad load = {};
    // The same full capability set is passed to every step and to the final free.
    GlCaps caps = vt_test_full_caps();

    // The nodes are wrapped in Demo/Resources and stepped up to 10000 times, stopping at 100;
    // use_glsl and build_for_renderer go to every step unchanged.
    MaterialLoad(const std::string& nodes, uint8_t use_glsl = 0, uint8_t build_for_renderer = 1) {
        std::string text = "<Demo><Resources>" + nodes + "</Resources></Demo>";
        loader_start_context(&load, xml_parse(text.c_str()));
        for (int i = 0; i < 10000; ++i)
            if (loader_step(nullptr, &load, &caps, use_glsl, 0, build_for_renderer) == 100) break;
    }
    // Frees the parsed tree and the demo with the caps used to build it.
    ~MaterialLoad() { loader_free_demo(load.root, load.demo, &caps); }
    Demo* demo() const { return load.demo; }
    Material* material(uint32_t slot) const { return pool_item<Material>(slot, load.demo->materials); }
    // Slots start at 1, so the reference count of slot s is at index s - 1.
    uint16_t refs(const HandlePool* pool, uint32_t slot) const { return pool->refcount[slot - 1]; }
};

// Fills variable slots 1 to n so materials have slots to reference.
std::string variables(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<Variable name=\"v\"/>";
    return s;
}

// "<null>" tells a missing text apart from an empty string.
std::string text_of(char** holder) { return holder && *holder ? std::string(*holder) : std::string("<null>"); }

}  // namespace

TEST(LoaderMaterial, ReadsProperties) {
    // Nine variables come first so the dynamic properties have slots 3 to 6 to reference.
    MaterialLoad l(variables(9) + R"(
      <Material name="a_name_longer_than_thirty_one_characters">
        <backface_culling value="1"/><depth_test value="258"/><normalization value="1"/>
        <wireframe value="1"/><blend_function value="4"/><fogtype value="2"/>
        <red type="static" value="0.5"/><green type="dynamic" value="3"/>
        <blue type="variable" value="4"/><alpha type="Static" value="5"/>
        <linewidth type="static" value="2.5"/>
        <fogstart type="static" value="1.5"/><fogend type="dynamic" value="6"/>
        <light1 value="7"/><light2 value="8"/><fogcolor value="9"/>
        <enable_glsl value="1"/>
        <unknown value="3"/>
        <red type="static" value="0.25"/>
      </Material>)");
    Material* m = l.material(1);
    ASSERT_NE(m, nullptr);
    // The name is kept to its first 31 characters.
    EXPECT_STREQ(m->name, "a_name_longer_than_thirty_one_c");
    EXPECT_EQ(m->backface_culling, 1);
    // 258 is 0x102; its low 8 bits give 2.
    EXPECT_EQ(m->depth_test, 2);  // low 8 bits
    EXPECT_EQ(m->normalization, 1);
    EXPECT_EQ(m->wireframe, 1);
    EXPECT_EQ(m->blend_function, 4);
    EXPECT_EQ(m->fogtype, 2);
    EXPECT_EQ(m->red_dynamic, 0);
    EXPECT_EQ(m->red.f, 0.25f);  // a repeated child sets its field again
    EXPECT_EQ(m->green_dynamic, 1);
    EXPECT_EQ(m->green.slot, 3);
    EXPECT_EQ(m->blue_dynamic, 1);
    EXPECT_EQ(m->blue.slot, 4);
    EXPECT_EQ(m->alpha_dynamic, 1);  // only exactly "static" is a float
    EXPECT_EQ(m->alpha.slot, 5);
    EXPECT_EQ(m->linewidth_dynamic, 0);
    EXPECT_EQ(m->linewidth.f, 2.5f);
    EXPECT_EQ(m->fogstart_dynamic, 0);
    EXPECT_EQ(m->fogstart.f, 1.5f);
    EXPECT_EQ(m->fogend_dynamic, 1);
    EXPECT_EQ(m->fogend.slot, 6);
    EXPECT_EQ(m->light1, 7u);
    EXPECT_EQ(m->light2, 8u);
    EXPECT_EQ(m->fogcolor, 9u);
    EXPECT_EQ(m->enable_glsl, 1);
    const HandlePool* v = l.demo()->variables;
    // green, blue, alpha and fogend each count their variable once; static values and unused slot
    // 1 count nothing.
    EXPECT_EQ(l.refs(v, 3), 1);
    EXPECT_EQ(l.refs(v, 4), 1);
    EXPECT_EQ(l.refs(v, 5), 1);
    EXPECT_EQ(l.refs(v, 6), 1);
    EXPECT_EQ(l.refs(v, 1), 0);
    const HandlePool* lights = l.demo()->lights;
    // light1, light2 and fogcolor count slots in the lights pool even though no Light nodes were
    // loaded.
    EXPECT_EQ(l.refs(lights, 7), 1);
    EXPECT_EQ(l.refs(lights, 8), 1);
    EXPECT_EQ(l.refs(lights, 9), 1);
    // Fixed-function build: the pass plan only.
    ASSERT_NE(m->multipass, nullptr);
    EXPECT_EQ(m->multipass->single, 1);
    EXPECT_EQ(m->generated, nullptr);
    EXPECT_EQ(m->custom.program, 0u);
}

// Absent properties stay zero; a child without its attributes reads zero.
TEST(LoaderMaterial, AbsentAndIncompleteChildren) {
    MaterialLoad l(R"(<Material/><Material name="b"><red/><green type="dynamic"/><texture1/><light1/>
      <glsl_uniforms u1="4"/><vertex_shader/></Material>)");
    Material* a = l.material(1);
    ASSERT_NE(a, nullptr);
    // A Material without a name attribute reads an empty name.
    EXPECT_STREQ(a->name, "");
    EXPECT_EQ(a->red.f, 0.0f);
    EXPECT_EQ(a->texture1, 0u);
    // With no vertex_shader child the text stays null, while an empty child (material b) gives "".
    EXPECT_EQ(a->custom.vertex_text, nullptr);
    Material* b = l.material(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->red_dynamic, 0);
    EXPECT_EQ(b->red.f, 0.0f);
    EXPECT_EQ(b->green_dynamic, 1);
    EXPECT_EQ(b->green.slot, 0);
    EXPECT_EQ(b->texture1, 0u);
    EXPECT_EQ(b->light1, 0u);
    // Only u1 is given, so the first uniform is 4 and the rest stay 0.
    EXPECT_EQ(b->custom.uniform_variables[0], 4);
    EXPECT_EQ(b->custom.uniform_variables[1], 0);
    EXPECT_EQ(text_of(b->custom.vertex_text), "");
    EXPECT_EQ(b->custom.vertex_length, 0u);
}

// A texture reference counts the VTTexture's target, not the VTTexture; one
// that names no loaded VTTexture becomes 0.
TEST(LoaderMaterial, TextureReferences) {
    // A VTTexture's type picks its target pool: 0 procedural, 1 bitmap, 2 effect2d (low 16 bits of
    // the id), 3 cubemap, and 9 none; the Material's value names a VTTexture slot.
    MaterialLoad l(R"(
      <VTTexture type="0" id="3"/><VTTexture type="1" id="5"/><VTTexture type="2" id="65537"/>
      <VTTexture type="3" id="2"/><VTTexture type="9" id="4"/>
      <Material name="counted">
        <texture1 value="2" wrapmode="1" cgenmode="2" rotation="1" function="259"/>
        <texture2 value="1" wrapmode="0" cgenmode="1" rotation="0" function="4"/>
        <texture3 value="3" wrapmode="1" cgenmode="0" rotation="1" function="0"/>
      </Material>
      <Material name="more"><texture1 value="4" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
        <texture2 value="5" wrapmode="0" cgenmode="0" rotation="0" function="0"/></Material>
      <Material name="missing">
        <texture1 value="8" wrapmode="1" cgenmode="1" rotation="1" function="2"/>
        <texture2 value="-1" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
        <texture3 value="5000" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      </Material>
      <VTTexture type="1" id="6"/>)");
    Material* m = l.material(1);
    ASSERT_NE(m, nullptr);
    // texture1 value 2 is VTTexture slot 2 (type 1, id 5), so bitmap 5 is counted; texture2 and
    // texture3 trace the same way to procedural 3 and effect2d 1.
    EXPECT_EQ(m->texture1, 2u);
    EXPECT_EQ(m->texture2, 1u);
    EXPECT_EQ(m->texture3, 3u);
    EXPECT_EQ(m->wrapmode[0], 1);
    EXPECT_EQ(m->cgenmode[0], 2);
    EXPECT_EQ(m->rotation[0], 1);
    // 259 keeps its low 8 bits, 3.
    EXPECT_EQ(m->function[0], 3);
    EXPECT_EQ(m->cgenmode[1], 1);
    EXPECT_EQ(m->function[1], 4);
    EXPECT_EQ(m->rotation[2], 1);
    const Demo* d = l.demo();
    EXPECT_EQ(l.refs(d->bitmaps, 5), 1);
    EXPECT_EQ(l.refs(d->procedural_textures, 3), 1);
    EXPECT_EQ(l.refs(d->effect2ds, 1), 1);  // id's low 16 bits
    EXPECT_EQ(l.refs(d->cubemaps, 2), 1);
    EXPECT_EQ(l.refs(d->cubemaps, 4), 0);  // type 9 counts nothing
    for (uint32_t s = 1; s <= 6; ++s) EXPECT_EQ(l.refs(d->vttextures, s), 0) << s;

    // Forward (slot 6, loaded after), out of range and negative slots.
    Material* x = l.material(3);
    ASSERT_NE(x, nullptr);
    // Value 8 names a slot past those loaded, -1 is negative and 5000 is out of range, so each
    // becomes 0 while the child's other attributes are still read.
    EXPECT_EQ(x->texture1, 0u);
    EXPECT_EQ(x->texture2, 0u);
    EXPECT_EQ(x->texture3, 0u);
    EXPECT_EQ(x->wrapmode[0], 1);
    EXPECT_EQ(x->cgenmode[0], 1);
    EXPECT_EQ(x->function[0], 2);
    // The VTTexture in slot 6 comes after the Material, so bitmap 6 gets no reference.
    EXPECT_EQ(l.refs(d->bitmaps, 6), 0);
}

TEST(LoaderMaterial, ShaderTextsAndUniforms) {
    std::string uniforms = "<glsl_uniforms";
    for (int i = 1; i <= 24; ++i)
        uniforms += " u" + std::to_string(i) + "=\"" + (i == 1 ? "4" : i == 24 ? "-3" : "0") + "\"";
    uniforms += "/>";
    MaterialLoad l(variables(4) + "<Material name=\"s\"><vertex_shader>old text</vertex_shader>" + uniforms +
                   "<vertex_shader>if (a &lt; b &amp;&amp; c &gt; d) x;</vertex_shader>"
                   "<fragment_shader></fragment_shader></Material>");
    Material* m = l.material(1);
    ASSERT_NE(m, nullptr);
    // The second vertex_shader replaces the first; &lt; and &gt; come out as < and >, while &amp;
    // stays as written.
    std::string want = "if (a < b &amp;&amp; c > d) x;";
    EXPECT_EQ(text_of(m->custom.vertex_text), want);
    EXPECT_EQ(m->custom.vertex_length, want.size());
    EXPECT_EQ(text_of(m->custom.fragment_text), "");
    EXPECT_EQ(m->custom.fragment_length, 0u);
    // With use_glsl 0 no shader objects or programs are made, only the texts are kept.
    EXPECT_EQ(m->custom.vertex_shader, 0u);
    EXPECT_EQ(m->custom.fragment_shader, 0u);
    EXPECT_EQ(m->custom.program, 0u);
    EXPECT_EQ(m->custom.shared_from, 0u);
    EXPECT_EQ(m->custom.info_log[0], 0);
    EXPECT_EQ(m->custom.uniform_variables[0], 4);
    EXPECT_EQ(m->custom.uniform_variables[23], -3);
    for (int i = 1; i < 23; ++i) EXPECT_EQ(m->custom.uniform_variables[i], 0) << i;
    const HandlePool* v = l.demo()->variables;
    // Only u1's variable 4 is counted; 0 and -3 count nothing.
    EXPECT_EQ(l.refs(v, 4), 1);
    for (uint32_t s = 1; s <= 3; ++s) EXPECT_EQ(l.refs(v, s), 0) << s;
}

namespace {

// Static colour and a blend function, without enable_glsl: the generated path.
const char* const kPlain = R"(<Material name="p"><red type="static" value="1"/><alpha type="static" value="1"/>
  <blend_function value="2"/></Material>)";
// enable_glsl with its own vertex and fragment texts.
const char* const kOwn = R"(<Material name="own"><enable_glsl value="1"/>
  <vertex_shader>attribute vec4 Position; void main() { gl_Position = Position; }</vertex_shader>
  <fragment_shader>void main() { gl_FragColor = vec4(1.0); }</fragment_shader></Material>)";

}  // namespace

// Which products the build makes, per renderer and option.
TEST(LoaderMaterial, BuildMatrix) {
    VtGl gl;
    // A GL context is needed because some rows compile and link programs.
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    struct Row {
        uint8_t build, use_glsl;
        const char* node;
        bool plan, generated, generated_program, custom_program;
    };
    // build 1 makes only what its renderer uses: the plan without GLSL, a program with it; build 0
    // always makes the plan and the generated texts, and programs only with use_glsl 1.
    const Row rows[] = {
        {1, 0, kPlain, true, false, false, false}, {1, 0, kOwn, true, false, false, false},
        {1, 1, kOwn, false, false, false, true},   {1, 1, kPlain, false, true, true, false},
        {0, 0, kPlain, true, true, false, false},  {0, 0, kOwn, true, true, false, false},
        {0, 1, kPlain, true, true, true, false},   {0, 1, kOwn, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "build " << int(row.build) << " glsl " << int(row.use_glsl) << " "
                                        << (row.node == kOwn ? "own shaders" : "generated"));
        MaterialLoad l(row.node, row.use_glsl, row.build);
        Material* m = l.material(1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->multipass != nullptr, row.plan);
        EXPECT_EQ(m->generated != nullptr, row.generated);
        if (m->generated) {
            EXPECT_GT(m->generated->vertex_length, 0u);
            EXPECT_EQ(m->generated->program != 0, row.generated_program);
            EXPECT_EQ(m->generated->shared_from, 0u);
        }
        EXPECT_EQ(m->custom.program != 0, row.custom_program);
        if (row.custom_program) {
            // A custom program is only expected when it also linked.
            EXPECT_EQ(m->custom.linked, 1);
        }
    }
    vt_test_gl_close(&gl);
}

// Identical settings share the first program; a different static value
// compiles its own.
TEST(LoaderMaterial, GeneratedProgramsShared) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    {
        // The inner block ends the load, freeing its programs, before the GL context is closed;
        // the materials are p, p, q, p.
        MaterialLoad l(
            std::string(kPlain) + kPlain + R"(<Material name="q"><red type="static" value="0.5"/></Material>)" + kPlain,
            1, 1);
        Material* m[4];
        for (uint32_t s = 1; s <= 4; ++s) {
            m[s - 1] = l.material(s);
            ASSERT_NE(m[s - 1], nullptr);
            ASSERT_NE(m[s - 1]->generated, nullptr);
        }
        // shared_from is the slot of the material whose program is reused, 0 meaning its own:
        // slots 2 and 4 reuse slot 1 and have no program of their own, while q's red of 0.5
        // compiles its own.
        EXPECT_EQ(m[0]->generated->shared_from, 0u);
        EXPECT_NE(m[0]->generated->program, 0u);
        EXPECT_EQ(m[1]->generated->shared_from, 1u);
        EXPECT_EQ(m[1]->generated->program, 0u);
        EXPECT_EQ(m[2]->generated->shared_from, 0u);
        EXPECT_NE(m[2]->generated->program, 0u);
        EXPECT_EQ(m[3]->generated->shared_from, 1u);
    }
    vt_test_gl_close(&gl);
}

// Own shaders without texts compile from empty texts; Lights the generator
// reads must already be loaded on the GLSL path, not on the fixed one.
TEST(LoaderMaterial, GlslBuildReferences) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    const char* light = R"(<Light name="l"><A><V type="static" value="0"/><V type="static" value="0"/>
      <V type="static" value="0"/></A><D><V type="static" value="1"/><V type="static" value="1"/>
      <V type="static" value="1"/></D><P><V type="static" value="0"/><V type="static" value="0"/>
      <V type="static" value="0"/></P></Light>)";
    // Light slot 1 comes before the Materials and light slot 2 after them; fogcolor 7 names no
    // loaded Light.
    const std::string nodes = std::string(light) + R"(<Material name="lit"><light1 value="1"/><light2 value="2"/>
      <fogtype value="1"/><fogcolor value="7"/></Material><Material name="bare"><enable_glsl value="1"/></Material>)" +
                              light;
    {
        MaterialLoad l(nodes, 1, 1);
        Material* lit = l.material(1);
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(lit->light1, 1u);
        // On the GLSL path light2 names a Light not yet loaded, so it becomes 0, and fogcolor 7
        // does too.
        EXPECT_EQ(lit->light2, 0u);  // a forward reference
        EXPECT_EQ(lit->fogcolor, 0u);
        ASSERT_NE(lit->generated, nullptr);
        EXPECT_EQ(lit->generated->linked, 1);
        Material* bare = l.material(2);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(text_of(bare->custom.vertex_text), "");
        EXPECT_EQ(text_of(bare->custom.fragment_text), "");
        // Empty texts do not produce a linked program.
        EXPECT_EQ(bare->custom.linked, 0);
    }
    {
        MaterialLoad l(nodes, 0, 1);
        Material* lit = l.material(1);
        ASSERT_NE(lit, nullptr);
        // On the fixed path the same forward and missing references keep their values.
        EXPECT_EQ(lit->light2, 2u);
        EXPECT_EQ(lit->fogcolor, 7u);
    }
    vt_test_gl_close(&gl);
}
