// Scene drawing: the line list, object time and text cursor walk without GL,
// then whole scenes drawn into a hidden window on both paths and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/loader/loader_internal.h"
#include "render/render_scene.h"
#include "database/variable.h"
#include "vt_demo_xml.h"
#include "vt_scene_fixture.h"

namespace {

const char* path_name(uint8_t glsl) { return glsl ? "GLSL path" : "fixed-function path"; }

// Triangles (or lines) that the draws inside fn hand to the rasteriser.
template <class F>
GLuint primitives_generated(F fn) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    fn();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint n = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    return n;
}

// Whether the driver counts primitives outside transform feedback (some
// correct drivers count only there): one triangle drawn with every buffer
// masked, in a context of its own on the current window, so the test's GL
// state and pixels stay as they were.
bool driver_counts_primitives() {
    static int counts = -1;
    if (counts >= 0) return counts == 1;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    SDL_GLContext probe = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!probe) return false;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glStencilMask(0);
    GLuint n = primitives_generated([] {
        glBegin(GL_TRIANGLES);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(0, 1);
        glEnd();
    });
    SDL_GL_MakeCurrent(window, current);
    SDL_GL_DeleteContext(probe);
    counts = n == 1 ? 1 : 0;
    return counts == 1;
}

// The draws inside fn hand `want` primitives to the rasteriser, where the
// driver counts them; the pictures are checked by the callers either way.
template <class F>
testing::AssertionResult draws_primitives(GLuint want, F fn) {
    const bool counted = driver_counts_primitives();
    GLuint got = primitives_generated(fn);
    if (got == want || !counted) return testing::AssertionSuccess();
    return testing::AssertionFailure() << got << " primitives, expected " << want;
}

size_t lit_pixels(const std::vector<uint8_t>& rgb) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- no GL

TEST(SceneLines, SixIndicesPerWholeTriangleBuiltOnce) {
    uint16_t idx[] = {0, 1, 2, 2, 1, 3, 7};
    struct Row {
        uint32_t index_count;
        std::vector<uint16_t> want;
    };
    const Row rows[] = {{6, {0, 1, 1, 2, 2, 0, 2, 1, 1, 3, 3, 2}},
                        {7, {0, 1, 1, 2, 2, 0, 2, 1, 1, 3, 3, 2}},
                        {5, {0, 1, 1, 2, 2, 0}},
                        {2, {}},
                        {0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index_count);
        Mesh m;
        std::memset(&m, 0, sizeof m);
        m.indices = idx;
        m.index_count = row.index_count;
        render_build_line_indices(&m);
        ASSERT_NE(m.line_indices, nullptr);  // also with no whole triangle
        EXPECT_EQ(std::vector<uint16_t>(m.line_indices, m.line_indices + row.want.size()), row.want);
        // Called again: the cached list stays as it is.
        uint16_t* first = m.line_indices;
        idx[0] = 9;
        render_build_line_indices(&m);
        EXPECT_EQ(m.line_indices, first);
        EXPECT_EQ(std::vector<uint16_t>(m.line_indices, m.line_indices + row.want.size()), row.want);
        idx[0] = 0;
        std::free(m.line_indices);
    }
}

TEST(SceneTime, ObjectTimeTruncatesAndWraps) {
    struct Row {
        uint32_t time;
        float offset;
        uint32_t want;
    };
    const Row rows[] = {
        {20, -50.0f, 4294967266u},  // 2^32 - 30
        {20, 0.0f, 20},
        {100, 0.75f, 100},
        {100, -0.5f, 99},
        {0, -0.5f, 0},               // -0.5 truncates to 0
        {0, -1.5f, 4294967295u},     // -1
        {16777217, 0.0f, 16777216},  // the scene time goes through a float
        {1000, 250.25f, 1250},
    };
    for (const Row& row : rows)
        EXPECT_EQ(render_object_time(row.time, row.offset), row.want) << row.time << " + " << row.offset;
}

namespace {

// A Font whose glyphs 0 ("a"), 2 ("á") and 4 ("b") have meshes and
// Materials, glyph 6 ("c") a width but no mesh, glyph 8 ("d") a mesh but no
// Material; every width 1 and offset 0.25 unless set.
struct TextPools {
    HandlePool* models = pool_create(sizeof(Mesh));
    HandlePool* materials = pool_create(sizeof(Material));
    Font font;
    TextPools() {
        std::memset(&font, 0, sizeof font);
        uint16_t mesh = pool_add(models);
        uint16_t material = pool_add(materials);
        for (int g = 0; g < FONT_GLYPHS; ++g) {
            font.width[g] = 1.0f;
            font.offset[g] = 0.25f;
        }
        for (int g : {0, 2, 4, 8}) font.model[g] = mesh;
        for (int g : {0, 2, 4}) font.material[g] = material;
        font.width[6] = 0.5f;
        font.model[10] = 77;  // "e": a mesh slot that names nothing
        font.material[10] = material;
    }
    ~TextPools() {
        pool_destroy(models);
        pool_destroy(materials);
    }
};

}  // namespace

TEST(SceneText, CursorWalk) {
    TextPools p;
    struct Row {
        std::string text;
        std::vector<std::pair<int, float>> glyphs;
        float end;
    };
    const Row rows[] = {
        {"ab", {{0, -0.25f}, {4, 0.75f}}, 2.0f},
        {"c", {}, 0.25f},  // no mesh: width less offset
        {"ca", {{0, 0.0f}}, 1.25f},
        {"\xC3\xA1", {{2, -0.25f}}, 1.0f},
        {"b\xC3\xA1", {{4, -0.25f}, {2, 0.75f}}, 2.0f},
        {"a\xC3", {{0, -0.25f}}, 1.0f},  // a lead byte reads the NUL: no glyph
        {"\xC3", {}, 0.0f},
        {"\xC5\x01"
         "a",
         {{0, -0.25f}},
         1.0f},                       // an unknown second byte skips the pair
        {"da", {{0, -0.5f}}, 0.75f},  // no Material: only the offset is taken
        {"ea", {{0, 0.5f}}, 1.75f},   // a mesh slot naming nothing
        {"#a", {{0, -0.25f}}, 1.0f},
        {"", {}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        char text[32] = {};
        std::memcpy(text, row.text.data(), row.text.size());
        RenderGlyph out[32];
        float end = -99.0f;
        uint32_t n = render_layout_text(&p.font, text, p.models, p.materials, out, &end);
        ASSERT_EQ(n, row.glyphs.size());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].glyph, row.glyphs[i].first) << i;
            EXPECT_FLOAT_EQ(out[i].cursor, row.glyphs[i].second) << i;
        }
        EXPECT_FLOAT_EQ(end, row.end);
    }
}

TEST(SceneText, FullFieldWithoutTerminator) {
    // Thirty-two characters fill the field; the walk stops at its end, and a
    // lead byte in the last place reads no byte past it.
    TextPools p;
    char text[32];
    std::memset(text, 'a', sizeof text);
    RenderGlyph out[32];
    float end = 0.0f;
    EXPECT_EQ(render_layout_text(&p.font, text, p.models, p.materials, out, &end), 32u);
    EXPECT_FLOAT_EQ(out[31].cursor, 30.75f);
    EXPECT_FLOAT_EQ(end, 32.0f);
    text[31] = '\xC3';
    EXPECT_EQ(render_layout_text(&p.font, text, p.models, p.materials, out, &end), 31u);
    EXPECT_FLOAT_EQ(end, 31.0f);
}

// ---------------------------------------------------------------- pixels

TEST(SceneDraw, EmptySceneClearsNoiseCopies) {
    SceneRig r;
    ASSERT_TRUE(r.open(1));
    render_noise_positions = reinterpret_cast<float*>(8);  // left over: not followed
    render_noise_normals = reinterpret_cast<float*>(8);
    render_noise_vbos[0] = 5;
    r.draw();
    EXPECT_EQ(render_noise_positions, nullptr);
    EXPECT_EQ(render_noise_normals, nullptr);
    EXPECT_EQ(render_noise_vbos[0], 0u);
    EXPECT_EQ(render_noise_vbos[1], 0u);
    EXPECT_EQ(lit_pixels(r.frame()), 0u);
}

TEST(SceneDraw, VisibilityAtOneOrMore) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t quad = r.add_quad();
        uint16_t white = r.add_material(1, 1, 1);
        struct Row {
            float value;
            bool drawn;
        };
        const Row rows[] = {{0.999f, false}, {1.0f, true}, {2.5f, true}, {0.0f, false}, {-1.0f, false}};
        SceneObject* o = r.add_object(OBJECT_MODEL, quad, white);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.value);
            o->visibility = r.add_constant(row.value);
            r.draw();
            EXPECT_TRUE(rgb_near(r.at(0.2f, 0.2f), row.drawn ? 255 : 0, row.drawn ? 255 : 0, row.drawn ? 255 : 0));
        }
        o->visibility = 4000;  // names no Variable: 0.0, hidden
        r.draw();
        EXPECT_EQ(lit_pixels(r.frame()), 0u);
        o->visibility = 0;  // none: always drawn
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(0.2f, 0.2f), 255, 255, 255));
    }
}

TEST(SceneDraw, LaterObjectCoversEarlierAtEqualDepth) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t quad = r.add_quad();
        r.add_object(OBJECT_MODEL, quad, r.add_material(1, 0, 0), -0.25f, 0);
        r.add_object(OBJECT_MODEL, quad, r.add_material(0, 1, 0), 0.25f, 0);
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(-0.6f, 0.1f), 255, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(0.1f, 0.1f), 0, 255, 0));  // the overlap
        EXPECT_TRUE(rgb_near(r.at(0.6f, 0.1f), 0, 255, 0));
        pool8_swap(1, 2, r.scene()->objects);  // positions, not slots, give the order
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(0.1f, 0.1f), 255, 0, 0));
    }
}

TEST(SceneDraw, TransformOrderScaleTurnThenPlace) {
    // A 1 x 0.5 rectangle (scale 2, 1 of a half-unit square) turned 90
    // degrees about Z and placed at (1, 0): it covers x 0.75..1.25, y -0.5..0.5.
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        SceneObject* o = r.add_object(OBJECT_MODEL, r.add_quad(0.25f), r.add_material(1, 1, 1), 1.0f, 0.0f);
        o->values[5].f = 90.0f;
        o->values[6].f = 2.0f;
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(1.0f, 0.4f), 255, 255, 255));
        EXPECT_TRUE(rgb_near(r.at(1.0f, -0.4f), 255, 255, 255));
        EXPECT_TRUE(rgb_near(r.at(0.6f, 0.1f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(1.0f, 0.6f), 0, 0, 0));
        // A dynamic value reads its Variable at the object time.
        o->dynamic_mask = 0x01;
        o->values[0].slot = r.add_constant(-1.0f);
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(-1.0f, 0.4f), 255, 255, 255));
        EXPECT_TRUE(rgb_near(r.at(1.0f, 0.4f), 0, 0, 0));
    }
}

TEST(SceneDraw, BillboardKeepsFacingTheCamera) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        SceneObject* o = r.add_object(OBJECT_MODEL, r.add_quad(0.75f), r.add_material(1, 1, 1));
        o->dynamic_mask = OBJECT_BILLBOARD;
        r.draw();
        const std::vector<uint8_t> facing = r.frame();
        ASSERT_EQ(lit_pixels(facing), 24u * 24u);
        const float turns[][3] = {{60, 0, 0}, {0, 35, 0}, {0, 0, 50}, {30, 20, -70}, {-120, 200, 15}};
        for (const auto& t : turns) {
            SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
            r.set_view(t[0], t[1], t[2]);
            o->dynamic_mask = OBJECT_BILLBOARD;
            r.draw();
            std::vector<uint8_t> got = r.frame();
            size_t differ = 0;
            for (size_t i = 0; i < got.size(); ++i) differ += std::abs(got[i] - facing[i]) > 2;
            EXPECT_EQ(differ, 0u);
            // Without the flag the camera's turn shows.
            o->dynamic_mask = 0;
            r.draw();
            EXPECT_NE(r.frame(), facing);
        }
    }
}

TEST(SceneDraw, TextGlyphsAlongTheCursor) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        // Glyph meshes are squares of side 0.5 centred on their origin.
        uint16_t mesh = r.add_quad(0.25f);
        Font* f = nullptr;
        uint16_t font = vt_test_add<Font>(r.demo->fonts, &f);
        for (int g = 0; g < FONT_GLYPHS; ++g) {
            f->width[g] = 1.0f;
            f->offset[g] = 0.25f;
        }
        f->model[0] = f->model[2] = f->model[4] = mesh;
        f->material[0] = r.add_material(1, 0, 0);  // a
        f->material[2] = r.add_material(0, 0, 1);  // á
        f->material[4] = r.add_material(0, 1, 0);  // b
        SceneObject* o = r.add_object(OBJECT_TEXT, 0, 0, -1.0f, 0.5f);
        o->font = font;
        std::strcpy(o->text, "ab");
        r.draw();
        // "a" at x - 0.25 = -1.25, "b" at x + 0.75 = -0.25.
        EXPECT_TRUE(rgb_near(r.at(-1.25f, 0.5f), 255, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(-0.75f, 0.5f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(-0.25f, 0.5f), 0, 255, 0));
        EXPECT_TRUE(rgb_near(r.at(0.25f, 0.5f), 0, 0, 0));
        EXPECT_EQ(lit_pixels(r.frame()), 2u * 8u * 8u);

        // Two bytes, one glyph.
        std::strcpy(o->text,
                    "\xC3\xA1"
                    "b");
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(-1.25f, 0.5f), 0, 0, 255));
        EXPECT_TRUE(rgb_near(r.at(-0.25f, 0.5f), 0, 255, 0));
        EXPECT_EQ(lit_pixels(r.frame()), 2u * 8u * 8u);

        // A lead byte at the end draws nothing more.
        std::strcpy(o->text, "a\xC3");
        r.draw();
        EXPECT_EQ(lit_pixels(r.frame()), 8u * 8u);
        // An object without a Font, or with an empty text, draws nothing.
        std::strcpy(o->text, "");
        r.draw();
        EXPECT_EQ(lit_pixels(r.frame()), 0u);
        std::strcpy(o->text, "ab");
        o->font = 0;
        r.draw();
        EXPECT_EQ(lit_pixels(r.frame()), 0u);
    }
}

TEST(SceneDraw, GlyphBitmapReplacesTheMaterialTexture) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t white = r.add_texture(255, 255, 255);
        uint16_t red = r.add_texture(255, 0, 0);
        Font* f = nullptr;
        uint16_t font = vt_test_add<Font>(r.demo->fonts, &f);
        f->model[0] = r.add_quad(0.25f);
        f->material[0] = r.add_material(1, 1, 1, white);
        f->width[0] = 1.0f;
        SceneObject* o = r.add_object(OBJECT_TEXT, 0, 0);
        o->font = font;
        std::strcpy(o->text, "a");
        struct Row {
            int32_t bitmap;
            int r, g, b;
        };
        // A slot that names no Bitmap (negative, past the pool) is not followed.
        const Row rows[] = {{0, 255, 255, 255},
                            {r.bitmap_of(red), 255, 0, 0},
                            {-3, 255, 255, 255},
                            {100000, 255, 255, 255},
                            {-2147483647 - 1, 255, 255, 255}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.bitmap);
            f->bitmap[0] = row.bitmap;
            r.draw();
            EXPECT_TRUE(rgb_near(r.at(0.1f, 0.1f), row.r, row.g, row.b));
        }
    }
}

TEST(SceneDraw, GlslWireframeDrawsTheLineList) {
    SceneRig r;
    ASSERT_TRUE(r.open(1));
    Material* m = nullptr;
    uint16_t wire = 0;
    m = r.new_material(1, 1, 1, &wire);
    m->wireframe = 1;
    r.build(m);
    uint16_t quad = r.add_quad(1.0f);
    Mesh* mesh = r.model(quad);
    // A trailing index that makes no whole triangle.
    r.data.emplace_back();
    r.data.back().indices = {0, 1, 2, 0, 2, 3, 1};
    mesh->indices = r.data.back().indices.data();
    mesh->index_count = 7;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->vbo_indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 14, mesh->indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    uint16_t gen = r.add_genmesh(1.0f);
    r.add_object(OBJECT_MODEL, quad, wire);
    for (const GlCaps& caps : {r.caps, GlCaps{}}) {
        SCOPED_TRACE(int(caps.vbo));
        free(mesh->line_indices);
        mesh->line_indices = nullptr;
        EXPECT_TRUE(draws_primitives(6u, [&] { r.draw(0, &caps); }));  // six indices per whole triangle
        ASSERT_NE(mesh->line_indices, nullptr);
        // Interior points of both triangles stay background; the edges draw.
        EXPECT_TRUE(rgb_near(r.at(0.4f, -0.4f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(-0.4f, 0.4f), 0, 0, 0));
        std::vector<uint8_t> column = vt_test_read_rgb(28, 0, 1, 64);
        EXPECT_GE(lit_pixels(column), 2u);
        EXPECT_GT(lit_pixels(r.frame()), 100u);
    }
    // The cache is kept between frames.
    uint16_t* cached = mesh->line_indices;
    r.draw();
    EXPECT_EQ(mesh->line_indices, cached);

    // A Genmesh draws its lines from client memory too.
    pool8_remove_at(1, r.scene()->objects);
    r.add_object(OBJECT_GENMESH, gen, wire);
    EXPECT_TRUE(draws_primitives(6u, [&] { r.draw(); }));
    EXPECT_TRUE(rgb_near(r.at(0.4f, -0.4f), 0, 0, 0));
    EXPECT_GT(lit_pixels(r.frame()), 100u);

    // A fixed-function wireframe draws its triangles, in line mode.
    SceneRig f;
    ASSERT_TRUE(f.open(0));
    Material* fm = f.new_material(1, 1, 1, &wire);
    fm->wireframe = 1;
    f.build(fm);
    quad = f.add_quad(1.0f);
    f.add_object(OBJECT_MODEL, quad, wire);
    EXPECT_TRUE(draws_primitives(2u, [&] { f.draw(); }));
    EXPECT_TRUE(rgb_near(f.at(0.4f, -0.4f), 0, 0, 0));
    EXPECT_EQ(f.model(quad)->line_indices, nullptr);
}

TEST(SceneDraw, BufferObjectsAndClientMemoryGiveTheSameFrame) {
    // Mesa cannot take the buffer-object extension away, so client memory is
    // chosen through the caps: the frame must not change.
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t checker = 0;
        {
            GLuint name = 0;
            glGenTextures(1, &name);
            r.textures.push_back(name);
            glBindTexture(GL_TEXTURE_2D, name);
            const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            Bitmap* bm = nullptr;
            uint16_t b = vt_test_add<Bitmap>(r.demo->bitmaps, &bm);
            bm->texture = name;
            VTTexture* vt = nullptr;
            checker = vt_test_add<VTTexture>(r.demo->vttextures, &vt);
            vt->type = VTTEX_BITMAP;
            vt->id = b;
        }
        uint16_t textured = r.add_material(1, 1, 1, checker);
        uint16_t grey = r.add_material(0.5f, 0.5f, 0.5f);
        uint16_t quad = r.add_quad(0.5f);
        r.add_object(OBJECT_MODEL, quad, textured, -1.0f, 1.0f);
        // A rippled copy (its own buffers when buffer objects are on).
        SceneObject* n = r.add_object(OBJECT_MODEL, quad, grey, 1.0f, 1.0f);
        n->manipulator_count = 1;
        n->manipulators[0].type = MANIP_NOISE;
        n->manipulators[0].values[0].f = 0.5f;
        n->manipulators[0].values[1].f = 0.2f;
        n->manipulators[0].values[2].f = 3.0f;
        // Two glyphs.
        Font* f = nullptr;
        uint16_t font = vt_test_add<Font>(r.demo->fonts, &f);
        f->model[0] = f->model[4] = quad;
        f->material[0] = textured;
        f->material[4] = grey;
        f->width[0] = f->width[4] = 1.0f;
        SceneObject* t = r.add_object(OBJECT_TEXT, 0, 0, -1.0f, -1.0f);
        t->font = font;
        std::strcpy(t->text, "ab");

        r.draw();
        const std::vector<uint8_t> with_buffers = r.frame();
        EXPECT_EQ(render_noise_positions, nullptr);
        EXPECT_TRUE(rgb_near(r.at(-1.25f, 0.75f), 255, 0, 0));  // texel (0, 0) of the checker
        EXPECT_TRUE(rgb_near(r.at(-0.75f, 1.25f), 255, 255, 0));
        EXPECT_TRUE(rgb_near(r.at(0.0f, -1.0f), 128, 128, 128));
        // A player without buffer objects never binds one: start the client
        // frames from that state.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        GlCaps client = r.caps;
        client.vbo = 0;
        // The rippled quad is not the flat one.
        n->manipulator_count = 0;
        r.draw(0, &client);
        const std::vector<uint8_t> flat = r.frame();
        n->manipulator_count = 1;
        EXPECT_NE(flat, with_buffers);
        r.draw(0, &client);
        EXPECT_EQ(r.frame(), with_buffers);
        EXPECT_EQ(render_noise_positions, nullptr);
        EXPECT_EQ(render_noise_vbos[0], 0u);
    }
}

TEST(SceneDraw, PathsAgreeOnOpaqueColours) {
    std::vector<std::vector<uint8_t>> probes;
    for (uint8_t glsl : {1, 0}) {
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t quad = r.add_quad(0.5f);
        r.add_object(OBJECT_MODEL, quad, r.add_material(1, 0.5f, 0), -1, 0);
        r.add_object(OBJECT_GENMESH, r.add_genmesh(0.5f), r.add_material(0, 0.25f, 1), 1, 0);
        r.draw();
        probes.push_back(r.at(-1.1f, 0.1f));
        probes.push_back(r.at(1.1f, 0.1f));
    }
    EXPECT_TRUE(rgb_near(probes[0], 255, 128, 0));
    EXPECT_TRUE(rgb_near(probes[1], 0, 64, 255));
    EXPECT_TRUE(rgb_near(probes[2], probes[0][0], probes[0][1], probes[0][2]));
    EXPECT_TRUE(rgb_near(probes[3], probes[1][0], probes[1][1], probes[1][2]));
}

namespace {

// A Material with three textures on a card of two units without combiner
// extensions: the base pass (red through white) and the additive pass
// (blue).
uint16_t split_material(SceneRig& r, const GlCaps& two_units, uint16_t light = 0) {
    uint16_t red = r.add_texture(255, 0, 0);
    uint16_t white = r.add_texture(255, 255, 255);
    uint16_t blue = r.add_texture(0, 0, 255);
    uint16_t slot = 0;
    Material* m = r.new_material(1, 1, 1, &slot);
    m->texture1 = red;
    m->texture2 = white;
    m->texture3 = blue;
    m->function[0] = COMBINE1_MODULATE;
    m->function[1] = COMBINE2_MODULATE;
    m->light1 = light;
    r.build(m, &two_units);
    EXPECT_NE(m->multipass, nullptr);
    if (m->multipass) {
        EXPECT_EQ(m->multipass->pass_count, 2);
    }
    return slot;
}

}  // namespace

TEST(SceneDraw, SplitFixedMaterialDrawsBaseThenAdditivePass) {
    SceneRig r;
    ASSERT_TRUE(r.open(0));
    GlCaps two = r.caps;
    two.texture_units = 2;
    two.nv_combine4 = 0;
    two.ati_combine3 = 0;
    uint16_t split = split_material(r, two);
    r.add_object(OBJECT_MODEL, r.add_quad(0.5f), split, -1, 0);
    r.add_object(OBJECT_GENMESH, r.add_genmesh(0.5f), split, 1, 0);
    EXPECT_TRUE(draws_primitives(8u, [&] { r.draw(0, &two); }));  // two passes of two triangles per object
    // Additive on top of the opaque base: red + blue. The other order would
    // leave the base pass alone.
    EXPECT_TRUE(rgb_near(r.at(-1.1f, 0.1f), 255, 0, 255));
    EXPECT_TRUE(rgb_near(r.at(1.1f, 0.1f), 255, 0, 255));

    // A pass plan of no passes draws nothing; a missing plan is one pass.
    Multipass* plan = r.material(split)->multipass;
    plan->pass_count = 0;
    r.draw(0, &two);
    EXPECT_EQ(lit_pixels(r.frame()), 0u);
    plan->pass_count = 0xFF;  // -1
    r.draw(0, &two);
    EXPECT_EQ(lit_pixels(r.frame()), 0u);
    plan->pass_count = 2;
    material_free_multipass(r.material(split));
    r.material(split)->texture3 = 0;
    EXPECT_TRUE(draws_primitives(4u, [&] { r.draw(0, &two); }));
    EXPECT_TRUE(rgb_near(r.at(-1.1f, 0.1f), 255, 0, 0));
    EXPECT_TRUE(rgb_near(r.at(1.1f, 0.1f), 255, 0, 0));
}

TEST(SceneDraw, EveryFixedPassPlacesItsLightsInTheWorld) {
    // A point light at world (0, 0, -10) and a quad turned 180 degrees about
    // X, whose normal then points at the light: both passes are lit. Lights
    // placed with the turned object's matrix would sit at +10 and leave the
    // additive pass dark.
    SceneRig r;
    ASSERT_TRUE(r.open(0));
    GlCaps two = r.caps;
    two.texture_units = 2;
    two.nv_combine4 = 0;
    two.ati_combine3 = 0;
    Light* l = nullptr;
    uint16_t light = vt_test_add<Light>(r.demo->lights, &l);
    l->values[3].f = l->values[4].f = l->values[5].f = 1.0f;
    l->values[8].f = -10.0f;
    uint16_t split = split_material(r, two, light);
    SceneObject* o = r.add_object(OBJECT_MODEL, r.add_quad(0.5f), split);
    o->values[3].f = 180.0f;
    r.draw(0, &two);
    EXPECT_TRUE(rgb_near(r.at(0.1f, 0.1f), 255, 0, 255));
}

TEST(SceneDraw, UnusableMeshesAndProgramsDrawNothing) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t white = r.add_material(1, 1, 1);
        uint16_t quad = r.add_quad(0.5f);
        Mesh* empty = nullptr;
        uint16_t no_vertices = vt_test_add<Mesh>(r.demo->models, &empty);
        uint16_t no_indices = r.add_quad(0.5f, false);
        r.model(no_indices)->index_count = 0;
        Genmesh* g = nullptr;
        uint16_t empty_gen = vt_test_add<Genmesh>(r.demo->genmeshes, &g);  // as a cone before its first rebuild
        uint16_t broken = 0;
        Material* bad = r.new_material(1, 1, 1, &broken);
        if (glsl) {
            // A custom program that does not compile.
            auto holder = [](const char* s) {
                char** h = static_cast<char**>(std::malloc(sizeof(char*)));
                *h = static_cast<char*>(std::malloc(std::strlen(s) + 1));
                std::strcpy(*h, s);
                return h;
            };
            bad->custom.vertex_text = holder("void main() { this is no shader }");
            bad->custom.fragment_text = holder("void main() { gl_FragColor = vec4(1.0); }");
            bad->custom.vertex_length = static_cast<uint32_t>(std::strlen(*bad->custom.vertex_text));
            bad->custom.fragment_length = static_cast<uint32_t>(std::strlen(*bad->custom.fragment_text));
            bad->enable_glsl = 1;
            r.build(bad);
            glsl_compile(bad, GLSL_CUSTOM);
            EXPECT_EQ(material_program_in_use(bad, r.demo->materials), nullptr);
        } else {
            r.build(bad);
        }
        r.add_object(OBJECT_MODEL, 300, white);          // a slot that names nothing
        r.add_object(OBJECT_MODEL, quad, 0);             // no Material
        r.add_object(OBJECT_MODEL, quad, 999);           // a Material slot that names nothing
        r.add_object(OBJECT_MODEL, no_vertices, white);  // no vertices
        r.add_object(OBJECT_MODEL, no_indices, white);
        r.add_object(OBJECT_GENMESH, empty_gen, white);
        r.add_object(OBJECT_GENMESH, 77, white);
        r.add_object(3, quad, white);  // no such type
        r.add_object(200, quad, white);
        if (glsl) r.add_object(OBJECT_MODEL, quad, broken);
        r.draw();
        EXPECT_EQ(lit_pixels(r.frame()), 0u);
        // What follows them still draws.
        r.add_object(OBJECT_MODEL, quad, white, 1, 1);
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(1.1f, 1.1f), 255, 255, 255));
        EXPECT_EQ(lit_pixels(r.frame()), 16u * 16u);
    }
}

TEST(SceneDraw, MeshWithoutTexcoordsLeavesTheUnitArrayOff) {
    // A Genmesh without texture coordinates (the spiral, the tunnel) under a
    // textured Material: the unit reads no array, so every pixel takes the
    // texel at (0, 0).
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        GLuint name = 0;
        glGenTextures(1, &name);
        r.textures.push_back(name);
        glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t px[16] = {0, 255, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        Bitmap* bm = nullptr;
        uint16_t b = vt_test_add<Bitmap>(r.demo->bitmaps, &bm);
        bm->texture = name;
        VTTexture* vt = nullptr;
        uint16_t tex = vt_test_add<VTTexture>(r.demo->vttextures, &vt);
        vt->type = VTTEX_BITMAP;
        vt->id = b;
        uint16_t textured = r.add_material(1, 1, 1, tex);
        r.add_object(OBJECT_GENMESH, r.add_genmesh(1.0f, false), textured);
        // A stale coordinate from an earlier draw must not show through.
        if (glsl) {
            GLint location = r.material(textured)->generated->texcoord_in_locations[0];
            ASSERT_GE(location, 0);
            glVertexAttrib2f(static_cast<GLuint>(location), 0.75f, 0.75f);
        } else {
            glMultiTexCoord2f(GL_TEXTURE0, 0.75f, 0.75f);
        }
        r.draw();
        EXPECT_EQ(render_texcoord_arrays[0], nullptr);
        // The unit read the constant coordinate (0, 0), not an array at null
        // (which Mesa happens to survive, other drivers not).
        GLfloat current[4] = {-1, -1, -1, -1};
        if (glsl) {
            GLint location = r.material(textured)->generated->texcoord_in_locations[0];
            glGetVertexAttribfv(static_cast<GLuint>(location), GL_CURRENT_VERTEX_ATTRIB, current);
        } else {
            glActiveTexture(GL_TEXTURE0);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
        }
        EXPECT_EQ(current[0], 0.0f);
        EXPECT_EQ(current[1], 0.0f);
        EXPECT_TRUE(rgb_near(r.at(-0.5f, -0.5f), 0, 255, 0));
        EXPECT_TRUE(rgb_near(r.at(0.5f, 0.5f), 0, 255, 0));
        // With coordinates the checker shows.
        r.add_object(OBJECT_GENMESH, r.add_genmesh(0.5f, true), textured, 1.25f, 1.25f);
        r.draw();
        EXPECT_TRUE(rgb_near(r.at(1.5f, 1.5f), 255, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(1.0f, 1.0f), 0, 255, 0));
    }
}

TEST(SceneDraw, UndefinedCoordinateSourceReadsOnlyTheDrawnMesh) {
    // A unit whose generation mode is none of the three keeps its state, but
    // an array left on by the quad drawn before must not be read for the
    // larger mesh after it: it is repointed at that mesh's coordinates.
    for (bool vbo : {false, true}) {
        SCOPED_TRACE(vbo ? "buffer objects" : "client arrays");
        SceneRig r;
        ASSERT_TRUE(r.open(0));
        uint16_t tex = r.add_texture(255, 255, 255);
        uint16_t plain = r.add_material(1, 1, 1, tex);
        uint16_t odd = 0;
        Material* m = r.new_material(0, 1, 0, &odd);
        m->texture1 = tex;
        m->cgenmode[0] = 3;
        r.build(m);
        r.add_object(OBJECT_MODEL, r.add_quad(0.25f, vbo), plain, -1.0f, -1.0f);
        // A strip of 40 vertices, ten times the quad's.
        Mesh* big = nullptr;
        uint16_t big_slot = vt_test_add<Mesh>(r.demo->models, &big);
        r.data.emplace_back();
        SceneMeshData& d = r.data.back();
        for (int i = 0; i < 20; ++i)
            for (int side = 0; side < 2; ++side) {
                float x = -1.0f + 0.1f * i, y = 0.5f * side;
                d.positions.insert(d.positions.end(), {x, y, 0});
                d.uv.insert(d.uv.end(), {0.05f * i, 1.0f * side});
                d.normals.insert(d.normals.end(), {0, 0, 1});
            }
        for (uint16_t i = 0; i + 1 < 20; ++i) {
            uint16_t a = static_cast<uint16_t>(2 * i);
            d.indices.insert(d.indices.end(), {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                               static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3),
                                               static_cast<uint16_t>(a + 2)});
        }
        big->vertex_count = 40;
        big->index_count = static_cast<uint32_t>(d.indices.size());
        big->positions = d.positions.data();
        big->normals = d.normals.data();
        big->indices = d.indices.data();
        big->uv1 = d.uv.data();
        big->uv_sets = 1;
        if (vbo) r.upload(big);
        r.add_object(OBJECT_MODEL, big_slot, odd);
        GlCaps caps = r.caps;
        caps.vbo = vbo ? 1 : 0;
        r.draw(0, &caps);
        glClientActiveTexture(GL_TEXTURE0);
        ASSERT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        if (vbo) {
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), big->vbo_uv1);
        } else {
            void* pointer = nullptr;
            glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
            EXPECT_EQ(pointer, static_cast<const void*>(big->uv1));
        }
        EXPECT_TRUE(rgb_near(r.at(0.0f, 0.25f), 0, 255, 0));
    }
}

TEST(SceneDraw, TextureCoordinateTablesPerUnit) {
    // Units 1 and 2 take the mesh's second and third sets when it has them,
    // else its first; a Model on buffers fills the buffer table only.
    SceneRig r;
    ASSERT_TRUE(r.open(1));
    uint16_t white = r.add_material(1, 1, 1);
    uint16_t quad = r.add_quad(0.5f);
    Mesh* m = r.model(quad);
    static float uv2[8], uv3[8];
    m->uv2 = uv2;
    m->uv3 = uv3;
    m->vbo_uv2 = 901;  // names only compared, never drawn from here
    m->vbo_uv3 = 902;
    r.add_object(OBJECT_MODEL, quad, white);
    struct Row {
        uint8_t uv_sets;
        const float* want1;
        const float* want2;
        uint32_t vbo1, vbo2;
    };
    const Row rows[] = {
        {1, m->uv1, m->uv1, m->vbo_uv1, m->vbo_uv1}, {2, uv2, m->uv1, 901, m->vbo_uv1}, {3, uv2, uv3, 901, 902}};
    GlCaps client = r.caps;
    client.vbo = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.uv_sets));
        m->uv_sets = row.uv_sets;
        std::memset(render_texcoord_vbos, 0, sizeof render_texcoord_vbos);
        render_texcoord_arrays[0] = render_texcoord_arrays[1] = render_texcoord_arrays[2] = nullptr;
        r.draw(0, &client);
        EXPECT_EQ(render_texcoord_arrays[0], m->uv1);
        EXPECT_EQ(render_texcoord_arrays[1], row.want1);
        EXPECT_EQ(render_texcoord_arrays[2], row.want2);
        EXPECT_EQ(render_texcoord_vbos[0], 0u);
        render_texcoord_arrays[0] = render_texcoord_arrays[1] = render_texcoord_arrays[2] = nullptr;
        r.draw();
        EXPECT_EQ(render_texcoord_vbos[0], m->vbo_uv1);
        EXPECT_EQ(render_texcoord_vbos[1], row.vbo1);
        EXPECT_EQ(render_texcoord_vbos[2], row.vbo2);
        EXPECT_EQ(render_texcoord_arrays[0], nullptr);
    }
}

TEST(SceneDraw, NormalMatrixWithoutModelview) {
    // A program of its own that declares NormalMatrix but not Modelview
    // colours by the turned normal: a quad turned 90 degrees about Y has
    // eye-space normal (1, 0, 0).
    SceneRig r;
    ASSERT_TRUE(r.open(1));
    uint16_t slot = 0;
    Material* m = r.new_material(1, 1, 1, &slot);
    auto holder = [](const std::string& s) {
        char** h = static_cast<char**>(std::malloc(sizeof(char*)));
        *h = static_cast<char*>(std::malloc(s.size() + 1));
        std::memcpy(*h, s.c_str(), s.size() + 1);
        return h;
    };
    const std::string vs =
        "attribute vec3 Position;\nattribute vec3 Normal;\nuniform mat4 Projection;\nuniform mat4 Viewmatrix;\n"
        "uniform mat4 Modelmatrix;\nuniform mat3 NormalMatrix;\nvarying vec3 n;\n"
        "void main() { n = NormalMatrix * Normal; gl_Position = Projection * Viewmatrix * Modelmatrix * "
        "vec4(Position, 1.0); }\n";
    const std::string fs = "varying vec3 n;\nvoid main() { gl_FragColor = vec4(abs(n), 1.0); }\n";
    m->custom.vertex_text = holder(vs);
    m->custom.fragment_text = holder(fs);
    m->custom.vertex_length = static_cast<uint32_t>(vs.size());
    m->custom.fragment_length = static_cast<uint32_t>(fs.size());
    m->enable_glsl = 1;
    r.build(m);
    glsl_compile(m, GLSL_CUSTOM);
    ASSERT_NE(material_program_in_use(m, r.demo->materials), nullptr);
    EXPECT_EQ(m->custom.modelview_location, -1);
    SceneObject* o = r.add_object(OBJECT_MODEL, r.add_quad(0.5f), slot);
    o->values[4].f = 60.0f;  // about Y: the quad is 0.5 wide on screen, normal (sin 60, 0, cos 60)
    r.draw();
    EXPECT_TRUE(rgb_near(r.at(0.05f, 0.1f), 221, 0, 128));
}

// ---------------------------------------------------------------- manipulators drawn

TEST(ManipDraw, GridCountAndSpacing) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        SceneObject* o = r.add_object(OBJECT_MODEL, r.add_quad(0.25f), r.add_material(1, 1, 1), -1.0f, -1.0f);
        o->manipulator_count = 1;
        Manipulator& g = o->manipulators[0];
        g.type = MANIP_GRID;
        g.values[0].f = 3;
        g.values[1].f = 3;
        g.values[2].f = 1;
        g.values[3].f = 1.0f;
        g.values[4].f = 1.0f;
        EXPECT_TRUE(draws_primitives(18u, [&] { r.draw(); }));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                SCOPED_TRACE(testing::Message() << a << ", " << b);
                EXPECT_TRUE(rgb_near(r.at(-1.0f + a, -1.0f + b), 255, 255, 255));
                EXPECT_TRUE(rgb_near(r.at(-0.5f + a, -1.0f + b), 0, 0, 0));  // the gaps
                EXPECT_TRUE(rgb_near(r.at(-1.0f + a, -0.5f + b), 0, 0, 0));
            }
        EXPECT_EQ(lit_pixels(r.frame()), 9u * 8u * 8u);

        // A second manipulator acts on every instance of the first.
        o->manipulator_count = 2;
        Manipulator& row = o->manipulators[1];
        row.type = MANIP_ARRAY;
        row.values[0].f = 2;
        row.values[3].f = 0.5f;  // z: hidden behind nothing, same pixels
        EXPECT_TRUE(draws_primitives(36u, [&] { r.draw(); }));
        // A count from a Variable below 1 empties the list.
        row.dynamic_mask[0] = 0x80;
        row.values[0].slot = r.add_constant(0.5f);
        EXPECT_TRUE(draws_primitives(0u, [&] { r.draw(); }));
        EXPECT_EQ(lit_pixels(r.frame()), 0u);
    }
}

TEST(ManipDraw, NoiseCopiesInBuffersAreReleasedPerObject) {
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        SceneRig r;
        ASSERT_TRUE(r.open(glsl));
        uint16_t quad = r.add_quad(0.5f);
        uint16_t white = r.add_material(1, 1, 1);
        // Amplitude 0.5 with no frequency or phase moves every coordinate by
        // 0.5: the quad is drawn half a unit up and right (and nearer).
        SceneObject* o = r.add_object(OBJECT_MODEL, quad, white);
        o->manipulator_count = 1;
        o->manipulators[0].type = MANIP_NOISE;
        o->manipulators[0].values[1].f = 0.5f;
        r.add_object(OBJECT_MODEL, quad, white, -1.5f, -1.5f);  // no noise: the plain mesh
        GLuint before = 0;
        glGenBuffers(1, &before);
        r.draw();
        GLuint after = 0;
        glGenBuffers(1, &after);
        EXPECT_EQ(render_noise_positions, nullptr);
        EXPECT_TRUE(rgb_near(r.at(0.9f, 0.9f), 255, 255, 255));
        EXPECT_TRUE(rgb_near(r.at(-0.1f, -0.1f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(r.at(-1.5f, -1.5f), 255, 255, 255));
        EXPECT_FALSE(glIsBuffer(before + 1));  // the two noise buffers were deleted
        EXPECT_FALSE(glIsBuffer(before + 2));
        glDeleteBuffers(1, &before);
        glDeleteBuffers(1, &after);
        // The mesh itself is unchanged.
        EXPECT_EQ(r.model(quad)->positions[0], -0.5f);
    }
}

// ---------------------------------------------------------------- loaded package

namespace {

// A Model object whose manipulator values are given; at most 16 values.
std::string object_with(const std::string& object, int kind, const std::vector<float>& values,
                        const std::string& target = "") {
    std::string m = "<Manipulator type=\"" + std::to_string(kind) + "\">" + target;
    for (size_t j = 0; j < 16; ++j) m += vx_static(j < values.size() ? values[j] : 0.0f);
    m += "</Manipulator>";
    return object.substr(0, object.size() - std::string("</Object>").size()) + m + "</Object>";
}

}  // namespace

TEST(SceneDraw, PackageThroughTheLoader) {
    // The unit quad model of a package (buffers made by the loader), a grid
    // of it and its own corners cloned with small copies.
    const std::string grid = object_with(vx_object(1, 1, -1.5f, -1.5f, 0, 0, 0, 0, 0.25f), 0, {2, 2, 1, 1, 1});
    const std::string clone = object_with(vx_object(1, 1, 1.0f, 1.0f, 0, 0, 0, 0, 0.125f), 3,
                                          {0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1}, "<manipulator type=\"0\" model=\"1\"/>");
    const std::string xml = vx_demo(
        "<Model filename=\"quad\"/>" + vx_material(1, 1, 1) + "<Scene name=\"s\">" + grid + clone + "</Scene>", "");
    const std::string path = vt_test_tmpdir() + "/scene.dpk";
    ASSERT_TRUE(vt_test_write_package(
        path, {{"demo.xmlz", vt_test_compress_entry(xml)}, {"quad", vt_test_compress_entry(vx_quad_model())}}));
    for (uint8_t glsl : {1, 0}) {
        SCOPED_TRACE(path_name(glsl));
        VtGl gl = {};
        ASSERT_TRUE(vt_test_gl_open(&gl, 64, 64));
        GlCaps caps = vt_test_full_caps();
        gfx_init();
        ViewportRect vp = {0, 0, 64, 64};
        gfx_default_state(0, glsl, &vp);
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        DemoLoad load = {};
        loader_open_entry(file, "demo.xmlz", &load);
        for (int i = 0; i < 1000; ++i)
            if (loader_step(file, &load, &caps, glsl, 0, 1) == 100) break;
        ASSERT_NE(load.demo, nullptr);
        Demo* d = load.demo;
        ASSERT_EQ(d->scenes->count, 1u);
        ASSERT_NE(pool_item<Mesh>(1, d->models), nullptr);
        EXPECT_NE(pool_item<Mesh>(1, d->models)->vbo_positions, 0u);

        mat_reset();
        mat_ortho(-2.0f, 2.0f, -2.0f, 2.0f, -10.0f, 10.0f);
        if (!glsl) mat_load_fixed(MAT_PROJECTION);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_TRUE(draws_primitives(
            16u, [&] { render_draw_scene(pool_item<Scene>(1, d->scenes), d, 0, 0, 0, 0, &caps, glsl); }));
        std::vector<uint8_t> rgb = vt_test_read_rgb(0, 0, 64, 64);
        auto px = [&](float x, float y) {
            size_t i = 3 * (static_cast<size_t>((y + 2.0f) * 16.0f) * 64 + static_cast<size_t>((x + 2.0f) * 16.0f));
            return std::vector<uint8_t>(rgb.begin() + i, rgb.begin() + i + 3);
        };
        for (float x : {-1.5f, -0.5f})
            for (float y : {-1.5f, -0.5f}) EXPECT_TRUE(rgb_near(px(x, y), 255, 255, 255)) << x << ", " << y;
        for (float x : {0.5f, 1.5f})
            for (float y : {0.5f, 1.5f}) EXPECT_TRUE(rgb_near(px(x, y), 255, 255, 255)) << x << ", " << y;
        EXPECT_TRUE(rgb_near(px(-1.0f, -1.0f), 0, 0, 0));
        EXPECT_TRUE(rgb_near(px(1.0f, 1.0f), 0, 0, 0));
        EXPECT_EQ(lit_pixels(rgb), 4u * 8u * 8u + 4u * 4u * 4u);

        loader_free_demo(load.root, load.demo, &caps);
        std::fclose(file);
        gfx_shutdown();
        vt_test_gl_close(&gl);
    }
}
