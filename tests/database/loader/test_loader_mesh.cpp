// Model, Variable, Light, Font and Genmesh nodes; releasing GL objects.
#include <cmath>

#include "database/loader/loader_util.h"
#include "loader_fixture.h"
#include "vtgl.h"

namespace {

// Every package entry in these tests passes through this helper, so the blocks below can be built
// and edited as plain bytes first.
std::vector<uint8_t> entry(const std::vector<uint8_t>& block) { return vt_test_compress_entry(block); }

// Names the models m0, m1, and so on in order, so a count of 2 gives two Model nodes whose entries
// must be keyed "m0" and "m1".
std::string model_doc(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "<Model filename=\"m" + std::to_string(i) + "\"/>";
    return lt_doc("<s>" + s + "</s>");
}

// Byte offsets in the block of every array, for g = 0 to 3 and for more
// sets than are used (the first three are).
TEST(LoaderMesh, LayoutsForEveryCoordinateSetCount) {
    // Worked layout for n = 5 and g = 2: positions at 4, uv1 at 4 + 60 = 64, uv2 at 4 + 100 = 104,
    // normals at 4 + 28 * 5 = 144 and indices at 4 + 40 * 5 = 204. Positions and normals take 12
    // bytes per vertex and each coordinate set takes 8.
    const uint16_t n = 5;
    // Counts above three still take 8n bytes each in the block, so normals and indices move by 8 *
    // g * n even though only three set pointers exist.
    for (uint8_t g : {0, 1, 2, 3, 4, 7, 255}) {
        std::vector<uint16_t> idx = {0, 1, 2, 2, 3, 4};
        LtDemo d(model_doc(1), {{"m0", entry(lt_model_block(n, g, idx))}});
        d.run();
        // Pool positions start at 1, so the first Model node is item 1.
        Mesh* m = lt_at<Mesh>(d.demo()->models, 1);
        ASSERT_NE(m, nullptr);
        // The cast makes gtest print g as a number rather than as a character.
        ASSERT_NE(m->mesh_data, nullptr) << int(g);
        const uint8_t* b = m->mesh_data;
        EXPECT_STREQ(m->filename, "m0");
        EXPECT_EQ(m->vertex_count, n);
        EXPECT_EQ(m->uv_sets, g);
        EXPECT_EQ(m->index_count, 6u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m->positions), b + 4);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m->uv1), b + 4 + 12 * n);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m->uv2), g > 1 ? b + 4 + 20 * n : nullptr);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m->uv3), g > 2 ? b + 4 + 28 * n : nullptr);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m->normals), b + 4 + (12 + 8 * g) * n);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m->indices), b + 4 + (24 + 8 * g) * n);
        if (g == 0) {
            // With no coordinate sets, uv1 has no bytes of its own and lands on the start of the
            // normals.
            EXPECT_EQ(m->uv1, m->normals);
        }
        EXPECT_EQ(m->indices[4], 3);
        EXPECT_FLOAT_EQ(m->positions[0], 0.5f);
        // The expectations imply the block builder fills float k, counted from the start of the
        // positions, with k + 0.5. The normals start (12 + 8g)n / 4 = (3 + 2g)n floats in.
        EXPECT_FLOAT_EQ(m->normals[0], 0.5f + (3 + 2 * g) * n);
        // The loader leaves line indices and the centroid unset.
        EXPECT_EQ(m->line_indices, nullptr);
        EXPECT_EQ(m->centroid, nullptr);
        EXPECT_EQ(m->vbo_positions, 0u);  // no vbo in the caps
        EXPECT_EQ(m->vbo_indices, 0u);
    }
}

// The index count is what the block has left after the header and vertex arrays, halved and
// rounded down.
TEST(LoaderMesh, IndexCountFromBlockSize) {
    struct Case {
        std::vector<uint16_t> idx;
        int extra_bytes;
        uint32_t count;
    } cases[] = {
        {{0, 1, 2}, 0, 3},     // S = 4 + 24n + 6
        {{0, 1, 2}, 1, 3},     // an odd trailing byte is not an index
        {{0, 1, 2, 0}, 0, 4},  // kept as given; drawing uses whole triangles
        {{}, 0, 0},
    };
    // For n = 3 and g = 0 the arrays end at 4 + 72 = 76, so 82 bytes give (82 - 76) / 2 = 3
    // indices, and 83 bytes still give 3.
    for (const Case& c : cases) {
        // Three vertices and no coordinate sets; only the index list and the trailing bytes change
        // between cases.
        std::vector<uint8_t> block = lt_model_block(3, 0, c.idx);
        for (int i = 0; i < c.extra_bytes; ++i) block.push_back(0);
        LtDemo d(model_doc(1), {{"m0", entry(block)}});
        d.run();
        Mesh* m = lt_at<Mesh>(d.demo()->models, 1);
        // An empty index list still gives a loaded mesh: mesh_data is set and the count is 0.
        ASSERT_NE(m->mesh_data, nullptr);
        EXPECT_EQ(m->index_count, c.count);
    }
}

// Blocks that do not hold what they claim: the model keeps its slot with no
// data, and the next model still gets slot 2.
TEST(LoaderMesh, HostileBlocksRefused) {
    // Reference block: 3 vertices, one coordinate set and one triangle, 4 + 32 * 3 + 6 = 106
    // bytes.
    std::vector<uint8_t> good = lt_model_block(3, 1, {0, 1, 2});
    std::vector<std::vector<uint8_t>> entries;
    entries.push_back(entry(std::vector<uint8_t>{3, 0}));                          // S < 4
    // Dropping 8 bytes leaves 98, short of the 100 that the vertex arrays alone need.
    entries.push_back(entry(std::vector<uint8_t>(good.begin(), good.end() - 8)));  // arrays past the end
    std::vector<uint8_t> g4 = good;
    // Byte 2 of the header holds the coordinate-set count, so 4 sets would need 4 + 48 * 3 = 148
    // bytes, more than the 106 present.
    g4[2] = 4;
    entries.push_back(entry(g4));                               // four coordinate sets claimed, arrays past the end
    entries.push_back(entry(lt_model_block(3, 1, {0, 1, 3})));  // index reaches past the vertices
    // With zero vertices, any index is out of range, even 0.
    entries.push_back(entry(lt_model_block(0, 0, {0})));
    std::vector<uint8_t> huge = good;
    // The first two header bytes hold the vertex count.
    huge[0] = huge[1] = 0xFF;
    entries.push_back(entry(huge));  // 65535 vertices in a small block
    entries.push_back({'0', 0});     // the writer's placeholder
    entries.push_back({});
    // The corrupted copy is built from the good entry, so only the declared length is wrong.
    std::vector<uint8_t> lie = entry(good);
    lie[0] = static_cast<uint8_t>(lie[0] + 1);
    entries.push_back(lie);  // length that the stream does not give
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each run loads one bad entry followed by a good model and a Model with no filename, to
        // show that a refused block disturbs neither of them.
        LtDemo d(lt_doc("<s><Model filename=\"bad\"/><Model filename=\"good\"/><Model/></s>"),
                 {{"bad", entries[i]}, {"good", entry(good)}});
        d.run();
        // A refused block still takes its slot, so the count stays at 3.
        ASSERT_EQ(d.demo()->models->count, 3) << i;
        Mesh* bad = lt_at<Mesh>(d.demo()->models, 1);
        EXPECT_EQ(bad->mesh_data, nullptr) << i;
        EXPECT_EQ(bad->vertex_count, 0) << i;
        EXPECT_EQ(bad->index_count, 0u) << i;
        EXPECT_EQ(bad->positions, nullptr) << i;
        EXPECT_EQ(bad->indices, nullptr) << i;
        // The good model sits at position 2 and maps to slot 2, so no slot was skipped or reused.
        EXPECT_EQ(pool_slot_at(2, d.demo()->models), 2);
        Mesh* ok = lt_at<Mesh>(d.demo()->models, 2);
        EXPECT_EQ(ok->vertex_count, 3);
        Mesh* nameless = lt_at<Mesh>(d.demo()->models, 3);
        EXPECT_EQ(nameless->mesh_data, nullptr);
        // A Model without a filename attribute gets an empty name and no data.
        EXPECT_STREQ(nameless->filename, "");
    }
}

// No entries are passed, so the model gets a name but finds nothing to load. Its 50-character name
// is cut to 31 characters.
TEST(LoaderMesh, MissingEntryAndLongName) {
    LtDemo d(lt_doc("<s><Model filename=\"" + std::string(50, 'f') + "\"/></s>"));
    d.run();
    Mesh* m = lt_at<Mesh>(d.demo()->models, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->filename), std::string(31, 'f'));
    EXPECT_EQ(m->mesh_data, nullptr);
}

// Reads a buffer object back through GL. It binds the buffer, checks GL_BUFFER_SIZE against the
// expected size, copies that many bytes, then unbinds the target.
std::vector<uint8_t> buffer_bytes(GLenum target, uint32_t name, size_t size) {
    std::vector<uint8_t> out(size);
    glBindBuffer(target, name);
    GLint64 actual = -1;
    glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &actual);
    EXPECT_EQ(actual, static_cast<GLint64>(size));
    // A zero size skips the read, so an empty buffer only has its size checked.
    if (size) glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(size), out.data());
    glBindBuffer(target, 0);
    return out;
}

// Copies size bytes from client memory so they can be compared with what buffer_bytes read back.
std::vector<uint8_t> bytes_at(const void* p, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + size);
}

// Full caps make the loader upload each array into its own buffer, and every readback must match
// the client array byte for byte.
TEST(LoaderMesh, BufferObjectsHoldTheArrays) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 64, 64));
    GlCaps caps = vt_test_full_caps();
    const uint16_t n = 4;
    std::vector<uint32_t> names;
    // A set count of 5 checks that counts above three still give exactly the three set buffers.
    for (uint8_t g : {0, 1, 2, 3, 5}) {
        std::vector<uint8_t> block = lt_model_block(n, g, {0, 1, 2, 1, 2, 3});
        block.push_back(0x7);  // odd byte: part of the index buffer, not an index
        {
            LtDemo d(model_doc(1), {{"m0", entry(block)}}, caps);
            d.run();
            Mesh* m = lt_at<Mesh>(d.demo()->models, 1);
            ASSERT_NE(m->mesh_data, nullptr);
            EXPECT_EQ(m->index_count, 6u);
            // With n = 4, positions and normals take 48 bytes each and every coordinate set takes
            // 32.
            EXPECT_EQ(buffer_bytes(GL_ARRAY_BUFFER, m->vbo_positions, 12 * n), bytes_at(m->positions, 12 * n));
            EXPECT_EQ(buffer_bytes(GL_ARRAY_BUFFER, m->vbo_uv1, 8 * n), bytes_at(m->uv1, 8 * n));
            if (g == 0) {
                // With no coordinate sets, uv1 points at the normals, so the two share their first
                // 32 bytes.
                EXPECT_EQ(bytes_at(m->uv1, 8 * n), bytes_at(m->normals, 8 * n));
            }
            if (g > 1)
                EXPECT_EQ(buffer_bytes(GL_ARRAY_BUFFER, m->vbo_uv2, 8 * n), bytes_at(m->uv2, 8 * n));
            else
                EXPECT_EQ(m->vbo_uv2, 0u);
            if (g > 2)
                EXPECT_EQ(buffer_bytes(GL_ARRAY_BUFFER, m->vbo_uv3, 8 * n), bytes_at(m->uv3, 8 * n));
            else
                EXPECT_EQ(m->vbo_uv3, 0u);
            EXPECT_EQ(buffer_bytes(GL_ARRAY_BUFFER, m->vbo_normals, 12 * n), bytes_at(m->normals, 12 * n));
            // Six 16-bit indices make 12 bytes, and the odd trailing byte brings it to 13, so the
            // whole index tail is uploaded.
            EXPECT_EQ(buffer_bytes(GL_ELEMENT_ARRAY_BUFFER, m->vbo_indices, 13), bytes_at(m->indices, 13));
            GLint bound = -1;
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
            EXPECT_EQ(bound, 0);
            // Only names that were created are collected; a set with no buffer has name 0.
            for (uint32_t name : {m->vbo_positions, m->vbo_uv1, m->vbo_uv2, m->vbo_uv3, m->vbo_normals, m->vbo_indices})
                if (name) names.push_back(name);
        }  // the demo is released here
        // The names vector keeps the buffers from every earlier pass, so each pass checks again
        // that none of them is still alive.
        for (uint32_t name : names) EXPECT_FALSE(glIsBuffer(name)) << name;
    }
    // A failed GL call anywhere above would leave an error flag here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    vt_test_gl_close(&gl);
}

// The children of a segment are read in order as its parameters whatever their tag, so both <p>
// and <a> to <e> fill the table.
TEST(LoaderMesh, Variable) {
    std::string segs;
    segs += "<seg type=\"1\" length=\"100\"><p>1.5</p><p>2</p></seg>";
    segs += "<seg type=\"2\" length=\"250\"><a>1</a><b>2</b><c>3</c><d>4</d><e>5</e></seg>";
    LtDemo d(lt_doc("<s><Variable name=\"v\" type=\"3\" loop_type=\"2\" loop_begin=\"10.5\" loop_end=\"20\">" + segs +
                    "</Variable><Variable name=\"empty\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\"/>"
                    "</s>"));
    d.run();
    Variable* v = lt_at<Variable>(d.demo()->variables, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "v");
    EXPECT_EQ(v->type, 3);
    EXPECT_EQ(v->loop_type, 2);
    EXPECT_FLOAT_EQ(v->loop_begin, 10.5f);
    EXPECT_FLOAT_EQ(v->loop_end, 20.0f);
    // A fresh variable starts with a cache time of -1 and a cache value of 0.
    EXPECT_EQ(v->cache_time, -1);
    EXPECT_EQ(v->cache_value, 0.0f);
    ASSERT_EQ(v->segment_count, 2);
    EXPECT_EQ(v->segment_type[0], 1);
    EXPECT_EQ(v->segment_length[1], 250u);
    EXPECT_FLOAT_EQ(v->segment_params[0][0], 1.5f);
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(v->segment_params[1][k], k + 1.0f);
    // Parameters past those given stay 0, up to the 24 that each segment holds.
    for (int k = 5; k < 24; ++k) EXPECT_EQ(v->segment_params[1][k], 0.0f);
    Variable* e = lt_at<Variable>(d.demo()->variables, 2);
    EXPECT_EQ(e->segment_count, 0);
}

// Twenty segments of 30 parameters each check that only 16 segments and 24 parameters are kept.
TEST(LoaderMesh, VariableTablesBounded) {
    std::string segs;
    for (int s = 0; s < 20; ++s) {
        segs += "<g type=\"1\" length=\"" + std::to_string(s) + "\">";
        for (int k = 0; k < 30; ++k) segs += "<p>" + std::to_string(k) + "</p>";
        segs += "</g>";
    }
    LtDemo d(lt_doc("<s><Variable>" + segs + "</Variable><Variable name=\"next\"/></s>"));
    d.run();
    Variable* v = lt_at<Variable>(d.demo()->variables, 1);
    EXPECT_EQ(v->segment_count, 16);
    EXPECT_EQ(v->segment_length[15], 15u);
    EXPECT_FLOAT_EQ(v->segment_params[15][23], 23.0f);
    // The variable without a name attribute gets an empty name, and the next node still lands in
    // slot 2.
    EXPECT_STREQ(v->name, "");
    EXPECT_STREQ(lt_at<Variable>(d.demo()->variables, 2)->name, "next");
}

// Builds one value child. Type "dynamic" makes the value a variable slot; any other type makes it
// a float.
std::string value(const char* type, const char* v) {
    return std::string("<v type=\"") + type + "\" value=\"" + v + "\"/>";
}

TEST(LoaderMesh, Light) {
    // Each of the three groups fills three values in order. The fourth child of dif and the extra
    // group are dropped.
    std::string groups = "<amb>" + value("static", "0.25") + value("dynamic", "3") + value("Dynamic", "7") + "</amb>";
    groups += "<dif>" + value("dynamic", "65538") + value("", "0.5") + value("x", "1") + value("x", "9") + "</dif>";
    groups += "<pos>" + value("static", "-1") + value("static", "2") + value("dynamic", "0") + "</pos><extra/>";
    // The three Variable nodes create slots 1 to 3 for the dynamic values to count on.
    LtDemo d(lt_doc("<v><Variable/><Variable/><Variable/></v><s><Light name=\"sun\">" + groups + "</Light></s>"));
    d.run();
    Light* l = lt_at<Light>(d.demo()->lights, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->name, "sun");
    // Only the exact lowercase "dynamic" sets a mask bit, here for values 1, 3 and 8. The types
    // "Dynamic", "" and "x" are read as floats.
    EXPECT_EQ(l->dynamic_mask, (1 << 1) | (1 << 3) | (1 << 8));
    EXPECT_FLOAT_EQ(l->values[0].f, 0.25f);
    EXPECT_EQ(l->values[1].slot, 3);
    EXPECT_FLOAT_EQ(l->values[2].f, 7.0f);  // "Dynamic" is a float
    EXPECT_EQ(l->values[3].slot, 65538);
    EXPECT_FLOAT_EQ(l->values[5].f, 1.0f);
    EXPECT_FLOAT_EQ(l->values[6].f, -1.0f);
    EXPECT_EQ(l->values[8].slot, 0);
    // refcount is indexed by slot minus one. 65538 is 65536 + 2, so only its low 16 bits choose
    // the slot it counts on.
    HandlePool* vars = d.demo()->variables;
    EXPECT_EQ(vars->refcount[2], 1);  // slot 3
    EXPECT_EQ(vars->refcount[1], 1);  // 65538 counts on slot 2
}

// Three Lights: one with no name, one with a single group holding one value, and a plain one. All
// three keep their slots.
TEST(LoaderMesh, MalformedLightKeepsSlot) {
    LtDemo d(lt_doc("<s><Light/><Light name=\"a\"><g>" + value("static", "1") +
                    "</g></Light>"
                    "<Light name=\"b\"/></s>"));
    d.run();
    ASSERT_EQ(d.demo()->lights->count, 3);
    Light* a = lt_at<Light>(d.demo()->lights, 2);
    EXPECT_FLOAT_EQ(a->values[0].f, 1.0f);
    // Values that were not given stay zero.
    for (int i = 1; i < 9; ++i) EXPECT_EQ(a->values[i].slot, 0);
    EXPECT_STREQ(lt_at<Light>(d.demo()->lights, 3)->name, "b");
}

// Glyph i gets model i + 1, material 2, bitmap 65539, offset i + 0.5 and width 2.
std::string glyphs(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<g model=\"" + std::to_string(i + 1) + "\" material=\"2\" bitmap=\"" + std::to_string(65536 + 3) +
             "\" offset=\"" + std::to_string(i) + ".5\" width=\"2\"/>";
    return s;
}

TEST(LoaderMesh, Font) {
    // 88 glyphs, one more than the font keeps.
    LtDemo d(lt_doc("<s><Font name=\"f\">" + glyphs(88) + "</Font></s>"));
    d.run();
    Font* f = lt_at<Font>(d.demo()->fonts, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "f");
    EXPECT_EQ(f->model[0], 1);
    EXPECT_EQ(f->model[86], 87);
    EXPECT_EQ(f->bitmap[5], 65539);
    EXPECT_FLOAT_EQ(f->offset[86], 86.5f);
    EXPECT_FLOAT_EQ(f->width[3], 2.0f);
    // Material 2 and bitmap 65539 count once per stored glyph, 87 times each. 65539 counts on slot
    // 3 through its low 16 bits.
    EXPECT_EQ(d.demo()->materials->refcount[1], 87);
    EXPECT_EQ(d.demo()->bitmaps->refcount[2], 87);
    EXPECT_EQ(d.demo()->models->refcount[86], 1);  // the 88th glyph's model 88 is not counted
    EXPECT_EQ(d.demo()->models->refcount[87], 0);
}

TEST(LoaderMesh, ShortFontKeepsSlot) {
    // Ten glyphs leave the rest of the table at zero, and the next Font still gets slot 2.
    LtDemo d(lt_doc("<s><Font name=\"f\">" + glyphs(10) + "</Font><Font name=\"g\"/></s>"));
    d.run();
    Font* f = lt_at<Font>(d.demo()->fonts, 1);
    EXPECT_EQ(f->model[9], 10);
    EXPECT_EQ(f->model[10], 0);
    EXPECT_STREQ(lt_at<Font>(d.demo()->fonts, 2)->name, "g");
}

// Only <p> children become parameters, and reading stops at the first other child, so the 7 after
// <q> is lost.
TEST(LoaderMesh, Genmesh) {
    LtDemo d(
        lt_doc("<s><Genmesh name=\"w\" type=\"258\"><p>4</p><p>5</p><q>6</q><p>7</p></Genmesh>"
               "<Genmesh name=\"none\" type=\"1\"/></s>"));
    d.run();
    Genmesh* g = lt_at<Genmesh>(d.demo()->genmeshes, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, "w");
    // 258 is 256 + 2, so the type keeps only its low byte.
    EXPECT_EQ(g->type, 2);
    EXPECT_EQ(g->params[0], 4);
    EXPECT_EQ(g->params[1], 5);
    EXPECT_EQ(g->params[2], 0);
    // Parameter 4 counts on variable slot 4, which is index 3. The 7 was never read, so slot 7
    // stays at 0.
    EXPECT_EQ(d.demo()->variables->refcount[3], 1);
    EXPECT_EQ(d.demo()->variables->refcount[6], 0);
    Genmesh* h = lt_at<Genmesh>(d.demo()->genmeshes, 2);
    for (uint16_t p : h->params) EXPECT_EQ(p, 0);
}

// Forty parameters against a table of 32: the 32nd is kept, and the 33rd is neither stored nor
// counted.
TEST(LoaderMesh, GenmeshParamsBounded) {
    std::string ps;
    for (int i = 0; i < 40; ++i) ps += "<p>" + std::to_string(i + 1) + "</p>";
    LtDemo d(lt_doc("<s><Genmesh name=\"g\" type=\"1\">" + ps + "</Genmesh></s>"));
    d.run();
    Genmesh* g = lt_at<Genmesh>(d.demo()->genmeshes, 1);
    EXPECT_EQ(g->params[31], 32);
    EXPECT_EQ(d.demo()->variables->refcount[32], 0);
}

// The 4097th record of a pool finds no slot; the node is still counted.
TEST(LoaderMesh, FullPoolSkipsTheNode) {
    std::string nodes;
    // 4098 nodes against a pool that holds 4096.
    for (int i = 0; i < 4098; ++i) nodes += "<Variable name=\"v\"/>";
    LtDemo d(lt_doc("<s>" + nodes + "</s>"));
    std::vector<int> p = d.run();
    // run returns one entry per child of <s> plus one, giving 4099 here, whether or not each node
    // found a slot.
    EXPECT_EQ(p.size(), 4099u);
    EXPECT_EQ(d.demo()->variables->count, 4096);
}

}  // namespace
