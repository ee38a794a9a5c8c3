/*
 * Exercises the loader's texture readers against a real GL context. Each test parses one
 * description node into the fixture's DemoLoad, calls a reader, then checks the record the reader
 * appended to its pool and reads the GL texture back to compare bytes. Images come from packages
 * the fixture writes, with PNG entries encoded here by stb_image_write from seeded or solid pixel
 * data, so every expected byte can be rebuilt. The fixture keeps parsed roots alive until
 * tear-down because load_.node points into them, and it frees pixel buffers readers kept before
 * destroying the demo. Cases needing a GL without non-power-of-two textures run in a child process
 * under Mesa overrides.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/demo.h"
#include "database/loader/loader_internal.h"
#include "database/xml.h"
#include "render/gfx.h"
#include "render/mat.h"
#include "test_loader_texture_jpeg.h"
#include "vt_test.h"

#include <stb_image_write.h>
#include <stb_image.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<std::pair<std::string, Bytes>>;

// Write callback for stbi_write_png_to_func. The encoder may call it several times, and each chunk
// is appended in order to the Bytes passed as context.
void append_bytes(void* context, void* data, int size) {
    Bytes* out = static_cast<Bytes*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

Bytes png(int w, int h, int comp, const Bytes& pixels) {
    Bytes out;
    // The row stride is exactly w*comp: pixels carry no row padding, which matches what pattern
    // and solid produce.
    stbi_write_png_to_func(append_bytes, &out, w, h, comp, pixels.data(), w * comp);
    return out;
}

// Fills w*h*comp bytes from a linear congruential sequence, keeping the top 8 bits of each state.
// Equal arguments give equal bytes, so a test can rebuild the image it expects from the seed
// alone.
Bytes pattern(int w, int h, int comp, uint32_t seed) {
    Bytes v(static_cast<size_t>(w) * h * comp);
    uint32_t s = seed;
    for (auto& b : v) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    return v;
}

// colour must hold comp bytes. Byte i takes colour[i % comp], so every pixel is the same colour.
Bytes solid(int w, int h, int comp, const uint8_t* colour) {
    Bytes v(static_cast<size_t>(w) * h * comp);
    for (size_t i = 0; i < v.size(); ++i) v[i] = colour[i % comp];
    return v;
}

// comp must be 1 to 4. It picks the client format used to read back images of 1, 2, 3 or 4
// components.
GLenum format_of(int comp) {
    const GLenum f[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    return f[comp - 1];
}

Bytes read_texture(GLenum target, int level, int w, int h, int comp) {
    // The 64 spare bytes, filled with 0xEE, take any write past w*h*comp, so a texture larger than
    // expected cannot overrun the vector. They are cut off before comparing.
    Bytes v(static_cast<size_t>(w) * h * comp + 64, 0xEE);
    // Pack alignment 1 keeps rows unpadded: a 5-wide RGB row is 15 bytes, which alignment 4 would
    // pad to 16. Alignment is set back to 4, GL's default, so other checks see the normal state.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format_of(comp), GL_UNSIGNED_BYTE, v.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    v.resize(static_cast<size_t>(w) * h * comp);
    return v;
}

GLint level_param(GLenum target, int level, GLenum which) {
    // The -1 preset shows a query that wrote nothing. A level with no image reports width 0, which
    // tests use to tell which mipmap levels exist.
    GLint v = -1;
    glGetTexLevelParameteriv(target, level, which, &v);
    return v;
}

GLint tex_param(GLenum target, GLenum which) {
    GLint v = -1;
    glGetTexParameteriv(target, which, &v);
    return v;
}

// Tests check that readers put this back to 4 after uploading rows of odd length.
GLint unpack_alignment() {
    GLint a = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &a);
    return a;
}

// A description node, a Demo to fill and the GL context the readers need.
class LoaderTexture : public testing::Test {
protected:
    // A 16x16 context is enough, because textures are checked by readback and not by drawing.
    // load_ is zeroed so that only its demo is set. caps_ starts from full capabilities, and
    // single tests turn npot or pbo off on a copy.
    void SetUp() override {
        ASSERT_TRUE(vt_test_gl_open(&gl_, 16, 16));
        gfx_init();
        demo_ = demo_create();
        ASSERT_NE(demo_, nullptr);
        std::memset(&load_, 0, sizeof load_);
        load_.demo = demo_;
        caps_ = vt_test_full_caps();
    }
    // Pixel buffers that readers kept belong to the records, so they are freed before
    // demo_destroy. Pool handles run from 1 to count. The GL context is closed last, after
    // demo_destroy and gfx_shutdown.
    void TearDown() override {
        if (file_) std::fclose(file_);
        for (uint32_t p = 1; p <= demo_->layers->count; ++p) std::free(pool_item_at<Layer>(p, demo_->layers)->pixels);
        for (uint32_t p = 1; p <= demo_->bitmaps->count; ++p)
            std::free(pool_item_at<Bitmap>(p, demo_->bitmaps)->pixels);
        for (uint32_t p = 1; p <= demo_->cubemaps->count; ++p)
            for (CubeFace& f : pool_item_at<Cubemap>(p, demo_->cubemaps)->faces) std::free(f.pixels);
        demo_destroy(demo_);
        for (XmlNode* r : roots_) xml_free(r);
        gfx_shutdown();
        vt_test_gl_close(&gl_);
    }
    // Parses one node and makes it the node being loaded.
    void node(const std::string& text) {
        // The root stays in roots_ until tear-down, since load_.node keeps pointing into it. Only
        // its first child becomes the node to load.
        XmlNode* root = xml_parse(text.c_str());
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->first_child, nullptr) << text;
        roots_.push_back(root);
        load_.node = root->first_child;
    }
    void package(const Entries& entries) {
        // Each call rewrites the same test.dpk and reopens it, so a test works with one package at
        // a time.
        std::string path = vt_test_tmpdir() + "/test.dpk";
        ASSERT_TRUE(vt_test_write_package(path, entries));
        if (file_) std::fclose(file_);
        file_ = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file_, nullptr);
    }
    // The package at `path` opened unbuffered (a truncation shows at the
    // next read), and the images its description names shared from it.
    void share(const std::string& path, const std::string& description, Budget* budget) {
        file_ = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file_, nullptr);
        setvbuf(file_, nullptr, _IONBF, 0);
        XmlNode* root = xml_parse(description.c_str());
        ASSERT_NE(root, nullptr);
        roots_.push_back(root);
        load_.budget = budget;
        const XmlNode* roots[1] = {root};
        // The description is scanned before any node is read, so that images named there can be
        // kept for the nodes that name them.
        loader_share_images(file_, roots, 1);
    }
    // Reads one Bitmap with npot overridden and returns the pool's last record, the one just
    // appended. With keep set, the decoded pixels stay on the record; with keep 0 they do not.
    Bitmap* bitmap(const std::string& attrs, uint8_t npot, uint8_t keep = 0) {
        node("<Bitmap " + attrs + "/>");
        GlCaps caps = caps_;
        caps.npot = npot;
        loader_read_bitmap(&load_, file_, &caps, keep);
        return pool_item_at<Bitmap>(demo_->bitmaps->count, demo_->bitmaps);
    }
    // texture_format 0 and the name are preset, so tests pass only faces and a filter.
    Cubemap* cubemap(const std::string& attrs, uint8_t keep = 0) {
        node("<Cubemap name=\"cube\" texture_format=\"0\" " + attrs + "/>");
        loader_read_cubemap(&load_, file_, keep);
        return pool_item_at<Cubemap>(demo_->cubemaps->count, demo_->cubemaps);
    }
    // pbo overrides the pixel-buffer capability for this one read.
    Effect2D* effect(const std::string& text, uint8_t pbo) {
        node(text);
        GlCaps caps = caps_;
        caps.pbo = pbo;
        loader_read_effect2d(&load_, &caps);
        return pool_item_at<Effect2D>(demo_->effect2ds->count, demo_->effect2ds);
    }
    ProceduralTexture* proc(const std::string& text) {
        node(text);
        loader_read_procedural_texture(&load_);
        return pool_item_at<ProceduralTexture>(demo_->procedural_textures->count, demo_->procedural_textures);
    }

    VtGl gl_{};
    Demo* demo_ = nullptr;
    DemoLoad load_{};
    GlCaps caps_{};
    FILE* file_ = nullptr;
    std::vector<XmlNode*> roots_;
};

// The order matches GL's cube face targets from GL_TEXTURE_CUBE_MAP_POSITIVE_X, namely +X, -X, +Y,
// -Y, +Z, -Z. Face i therefore reads back from POSITIVE_X + i.
const char* kFaces[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};

// With suffix "_a" each face gets an attribute such as xp="xp_a.png". The result ends in a space
// so more attributes can follow.
std::string face_attrs(const char* suffix = "") {
    std::string s;
    for (const char* f : kFaces) s += std::string(f) + "=\"" + f + suffix + ".png\" ";
    return s;
}

}  // namespace

// --- Layer ---------------------------------------------------------------

TEST_F(LoaderTexture, LayerReadsTypeNameAndUpToTwentyFiveParams) {
    // The 36-character name and the 30 children test both limits. The name keeps 31 characters,
    // and only the first 25 children are read, whatever their names, each "i.5" giving i + 0.5.
    std::string text = "<Layer type=\"3\" name=\"abcdefghijklmnopqrstuvwxyz0123456789\">";
    for (int i = 0; i < 30; ++i)
        text += "<c" + std::to_string(i % 3) + ">" + std::to_string(i) + ".5</c" + std::to_string(i % 3) + ">";
    node(text + "</Layer>");
    loader_read_layer(&load_);
    ASSERT_EQ(demo_->layers->count, 1);
    Layer* l = pool_item<Layer>(1, demo_->layers);
    EXPECT_EQ(l->type, 3);
    EXPECT_STREQ(l->name, "abcdefghijklmnopqrstuvwxyz01234");
    for (int i = 0; i < 25; ++i) EXPECT_EQ(l->params[i], i + 0.5f) << i;
    EXPECT_NE(l->pixels, nullptr);
}

TEST_F(LoaderTexture, LayerOfUnknownTypeAndNoAttributesIsZeroed) {
    // A node with no attributes and no children gives type 0 and an empty name.
    node("<Layer/>");
    loader_read_layer(&load_);
    // Type 99 is unknown, yet its one child still fills params[0]. The layer's 256x256 RGB pixels
    // stay all zero.
    node("<Layer type=\"99\" name=\"x\"><p>1</p></Layer>");
    loader_read_layer(&load_);
    ASSERT_EQ(demo_->layers->count, 2);
    Layer* a = pool_item<Layer>(1, demo_->layers);
    EXPECT_EQ(a->type, 0);
    EXPECT_STREQ(a->name, "");
    Layer* b = pool_item<Layer>(2, demo_->layers);
    EXPECT_EQ(b->params[0], 1.0f);
    EXPECT_EQ(b->params[1], 0.0f);
    ASSERT_NE(b->pixels, nullptr);
    for (size_t i = 0; i < 256 * 256 * 3; ++i) ASSERT_EQ(b->pixels[i], 0) << i;
}

// --- ProceduralTexture ----------------------------------------------------

TEST_F(LoaderTexture, ProceduralOutputMakesStorageAndReadsOnlyTheFirstChild) {
    // Filter 0 gives nearest both ways, 1 gives linear, and 2 or anything higher gives linear with
    // mipmaps for the min filter.
    struct {
        int filter;
        GLint mag, min;
    } cases[] = {{0, GL_NEAREST, GL_NEAREST},
                 {1, GL_LINEAR, GL_LINEAR},
                 {2, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                 {7, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
    for (const auto& c : cases) {
        // Type 255 reads only its first child, whatever its name, as input1. The input, output and
        // parameter children after it are ignored, and so is the layer_id attribute.
        ProceduralTexture* pt =
            proc("<ProceduralTexture name=\"out\" type=\"255\" texture_format=\"1\" texture_filter=\"" +
                 std::to_string(c.filter) +
                 "\" xpos=\"12\" ypos=\"-4\" layer_id=\"5\"><anything>7</anything><input>3</input><output>2</output>"
                 "<q>0.5</q></ProceduralTexture>");
        ASSERT_NE(pt, nullptr);
        EXPECT_EQ(pt->type, 255);
        EXPECT_EQ(pt->input1, 7);
        EXPECT_EQ(pt->input2, 0);
        EXPECT_EQ(pt->output_count, 0);
        EXPECT_EQ(pt->params[0], 0.0f);
        EXPECT_EQ(pt->layer_id, 0);
        EXPECT_EQ(pt->xpos, 12);
        EXPECT_EQ(pt->ypos, -4);
        // An output node is ready at once, with a 256x256 RGBA texture and no pixel copy.
        EXPECT_EQ(pt->node_state, TEXNODE_READY);
        EXPECT_EQ(pt->pixels, nullptr);
        ASSERT_NE(pt->texture, 0u);
        EXPECT_TRUE(glIsTexture(pt->texture));
        glBindTexture(GL_TEXTURE_2D, pt->texture);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 256);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 256);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag) << c.filter;
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min) << c.filter;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoaderTexture, ProceduralOperatorChildren) {
    // Type 202 reads its first child as input1 and then consecutive output children in order.
    // outputs[2] staying 0 shows that only two slots were filled. layer_id is read only below type
    // 201, so it stays 0 here.
    ProceduralTexture* a = proc(
        "<ProceduralTexture name=\"blur\" type=\"202\" texture_format=\"0\" texture_filter=\"0\" xpos=\"0\" "
        "ypos=\"0\" layer_id=\"8\"><i>4</i><output>9</output><output>11</output><z>0.5</z></ProceduralTexture>");
    EXPECT_EQ(a->input1, 4);
    EXPECT_EQ(a->input2, 0);
    EXPECT_EQ(a->output_count, 2);
    EXPECT_EQ(a->outputs[0], 9u);
    EXPECT_EQ(a->outputs[1], 11u);
    EXPECT_EQ(a->outputs[2], 0u);
    EXPECT_EQ(a->params[0], 0.5f);
    EXPECT_EQ(a->params[1], 0.0f);
    EXPECT_EQ(a->layer_id, 0);
    EXPECT_EQ(a->texture, 0u);

    // Type 101 takes a second input from an "input" child placed right after the first child. It
    // also keeps its layer_id, 8, since it is below 201.
    ProceduralTexture* b = proc(
        "<ProceduralTexture name=\"add\" type=\"101\" texture_format=\"0\" texture_filter=\"0\" xpos=\"1\" "
        "ypos=\"2\" layer_id=\"8\"><i>4</i><input>6</input><output>3</output><p>1</p><p>2</p>"
        "<output>77</output></ProceduralTexture>");
    EXPECT_EQ(b->input1, 4);
    EXPECT_EQ(b->input2, 6);
    EXPECT_EQ(b->layer_id, 8);
    EXPECT_EQ(b->output_count, 1);
    EXPECT_EQ(b->outputs[0], 3u);
    // After the outputs every child is a parameter, whatever its name.
    EXPECT_EQ(b->params[0], 1.0f);
    EXPECT_EQ(b->params[1], 2.0f);
    EXPECT_EQ(b->params[2], 77.0f);

    // "input" only counts right after the first child.
    ProceduralTexture* c = proc(
        "<ProceduralTexture name=\"c\" type=\"205\" texture_format=\"0\" texture_filter=\"0\" xpos=\"0\" "
        "ypos=\"0\"><i>1</i><output>2</output><input>3</input></ProceduralTexture>");
    // In c an output child ends the inputs, so the later "input" child becomes params[0] = 3.
    EXPECT_EQ(c->input2, 0);
    EXPECT_EQ(c->output_count, 1);
    EXPECT_EQ(c->params[0], 3.0f);
}

TEST_F(LoaderTexture, ProceduralTablesAreBounded) {
    // Pits 300 output children and 12 parameters against fixed tables, together with a
    // 40-character name.
    std::string text =
        "<ProceduralTexture name=\"0123456789012345678901234567890123456789\" type=\"356\" texture_format=\"0\" "
        "texture_filter=\"0\" xpos=\"0\" ypos=\"0\" layer_id=\"3\"><i>1</i>";
    for (int i = 1; i <= 300; ++i) text += "<output>" + std::to_string(i) + "</output>";
    for (int i = 1; i <= 12; ++i) text += "<p>" + std::to_string(i) + "</p>";
    ProceduralTexture* pt = proc(text + "</ProceduralTexture>");
    // Type is kept to 8 bits: 356 & 0xFF = 100.
    EXPECT_EQ(pt->type, 356 & 0xFF);
    EXPECT_EQ(pt->layer_id, 3);  // type 100, below 201: it reads its Layer
    // The 40-character name keeps 34 characters here.
    EXPECT_EQ(std::strlen(pt->name), 34u);
    // Outputs stop at 255: outputs[254] holds the 255th child, value 255, and the rest are
    // dropped. Parameters 1 to 9 are then read in order.
    EXPECT_EQ(pt->output_count, 255);
    EXPECT_EQ(pt->outputs[254], 255u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pt->params[i], i + 1.0f) << i;

    // No first child at all: zero inputs.
    ProceduralTexture* empty = proc("<ProceduralTexture type=\"203\"/>");
    // A node with no children leaves input1 and the output count at 0.
    EXPECT_EQ(empty->input1, 0);
    EXPECT_EQ(empty->output_count, 0);
}

// --- Effect2D -------------------------------------------------------------

TEST_F(LoaderTexture, Effect2DSizesAndDepths) {
    // Only the exact strings "64x64", "128x128" and "256x256" set the side; anything else gives
    // 512, including a trailing space or a missing attribute. bpp is 8 only for exactly "8"; "16",
    // "08" or none give 24.
    struct {
        const char* resolution;
        const char* bpp;
        int side, depth;
    } cases[] = {{"64x64", "8", 64, 8},      {"128x128", "8", 128, 8},   {"256x256", "24", 256, 24},
                 {"100x100", "24", 512, 24}, {"128x128 ", "8", 512, 8},  {"64x64", "16", 64, 24},
                 {"64x64", "08", 64, 24},    {nullptr, nullptr, 512, 24}};
    // Every case runs both with and without a pixel buffer. If a buffer is made, it must be
    // unbound afterwards.
    for (uint8_t pbo : {0, 1}) {
        for (const auto& c : cases) {
            std::string attrs = "name=\"fx\" type=\"77\" texture_format=\"0\" texture_filter=\"4\"";
            if (c.resolution) attrs += std::string(" resolution=\"") + c.resolution + "\"";
            if (c.bpp) attrs += std::string(" bpp=\"") + c.bpp + "\"";
            Effect2D* e = effect("<Effect2D " + attrs + "/>", pbo);
            SCOPED_TRACE(testing::Message() << (c.resolution ? c.resolution : "-") << " bpp " << (c.bpp ? c.bpp : "-")
                                            << " pbo " << int(pbo));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->width, c.side);
            EXPECT_EQ(e->height, c.side);
            EXPECT_EQ(e->bpp, c.depth);
            EXPECT_EQ(e->last_time, 0xFFFFu);
            EXPECT_EQ(e->type, 77);
            EXPECT_EQ(e->texture_filter, 4);
            EXPECT_EQ(e->pbo != 0, pbo != 0);
            if (pbo) {
                EXPECT_TRUE(glIsBuffer(e->pbo));
            }
            GLint bound = -1;
            glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
            EXPECT_EQ(bound, 0);
            glBindTexture(GL_TEXTURE_2D, e->texture);
            EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), c.side);
            // Filters are linear both ways whatever texture_filter says, here 4.
            EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
            EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
            // An unknown generator leaves the zeroed image.
            int comp = c.depth == 8 ? 1 : 3;
            // An 8 bpp image reads back as one luminance byte per pixel and a 24 bpp image as
            // three bytes.
            Bytes img = read_texture(GL_TEXTURE_2D, 0, c.side, c.side, comp);
            EXPECT_EQ(img, Bytes(img.size(), 0));
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

TEST_F(LoaderTexture, Effect2DParametersStopAtTheFirstZeroSlot) {
    for (int i = 0; i < 5; ++i) {
        // Five variables with handles 1 to 5 are created. Each has one segment of length 100 whose
        // first parameter is its handle. cache_time -1 marks a variable that has not been
        // evaluated.
        Variable* v = pool_item<Variable>(pool_add(demo_->variables), demo_->variables);
        ASSERT_NE(v, nullptr);
        std::memset(v, 0, sizeof *v);
        v->cache_time = -1;
        v->segment_count = 1;
        v->segment_length[0] = 100;
        v->segment_params[0][0] = static_cast<float>(i + 1);
    }
    // The children 3, 0 and 5 fill slots 0 to 2, and <x> ends the walk.
    Effect2D* e = effect(
        "<Effect2D name=\"fx\" type=\"0\" texture_format=\"0\" texture_filter=\"0\" resolution=\"64x64\" "
        "bpp=\"8\"><p>3</p><p>0</p><p>5</p><x>4</x><p>2</p></Effect2D>",
        0);
    EXPECT_EQ(e->params[0], 3);
    EXPECT_EQ(e->params[1], 0);
    EXPECT_EQ(e->params[2], 5);
    EXPECT_EQ(e->params[3], 0);  // the walk stops at the first child not named "p"
    // Refcounts are indexed by handle minus one. Handles 3 and 5 are counted, while handle 2,
    // named by no slot, is not. Counting goes on past the 0 slot, but evaluation does not.
    EXPECT_EQ(demo_->variables->refcount[2], 1);
    EXPECT_EQ(demo_->variables->refcount[4], 1);
    EXPECT_EQ(demo_->variables->refcount[1], 0);
    EXPECT_EQ(pool_item<Variable>(3, demo_->variables)->cache_time, 0);   // evaluated at time 0
    EXPECT_EQ(pool_item<Variable>(5, demo_->variables)->cache_time, -1);  // after the 0: not evaluated
}

TEST_F(LoaderTexture, Effect2DSlotsNamingNoVariableAndTooManyParams) {
    // Forty children compete for 32 slots. Child 1 holds 65546, which is above 16 bits.
    std::string text =
        "<Effect2D name=\"fx\" type=\"1\" texture_format=\"12\" texture_filter=\"0\" resolution=\"64x64\" "
        "bpp=\"24\">";
    for (int i = 0; i < 40; ++i) text += "<p>" + std::to_string(i == 1 ? 65537 + 9 : 100 + i) + "</p>";
    for (uint8_t pbo : {0, 1}) {
        // The same text is read twice, once per pbo mode, so every counted handle is counted
        // twice.
        Effect2D* e = effect(text + "</Effect2D>", pbo);
        EXPECT_EQ(e->params[0], 100);
        EXPECT_EQ(e->params[1], 10);  // low 16 bits
        EXPECT_EQ(e->params[31], 131);
        // texture_format 12 is stored as given, yet the 24-bit image is still uploaded as RGB.
        EXPECT_EQ(e->texture_format, 12);
        glBindTexture(GL_TEXTURE_2D, e->texture);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 64);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    }
    // Handle 100 from slot 0 is counted on each of the two reads even though the pool holds no
    // variable. Handle 132, from the 33rd child, is never counted.
    EXPECT_EQ(demo_->variables->refcount[99], 2);
    EXPECT_EQ(demo_->variables->refcount[131], 0);  // the 33rd child is ignored
}

// --- Bitmap ---------------------------------------------------------------

TEST_F(LoaderTexture, BitmapOfOddRowLengthReadsBackByteForByte) {
    // Most cases have rows that are not a multiple of 4 bytes: 5 RGB pixels make 15 and 3
    // luminance pixels make 3. Lossless PNG must come back byte for byte, so any row-padding slip
    // in the upload shows. The format picks the internal format through gfx_texture_format.
    struct {
        int w, h, comp, format;
    } cases[] = {{5, 5, 3, 0}, {3, 7, 1, 2}, {5, 2, 2, 3}, {7, 3, 4, 1}, {1, 1, 3, 0}};
    Entries entries;
    std::vector<Bytes> pixels;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The seed differs for each case, so no two entries share pixels.
        pixels.push_back(pattern(cases[i].w, cases[i].h, cases[i].comp, 40 + static_cast<uint32_t>(i)));
        entries.push_back({"b" + std::to_string(i) + ".png", png(cases[i].w, cases[i].h, cases[i].comp, pixels[i])});
    }
    package(entries);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.comp);
        Bitmap* b = bitmap("filename=\"b" + std::to_string(i) + ".png\" texture_format=\"" + std::to_string(c.format) +
                               "\" texture_filter=\"1\"",
                           1);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, c.w);
        EXPECT_EQ(b->height, c.h);
        EXPECT_EQ(b->components, c.comp);
        // With keep 0, no pixel copy stays on the record.
        EXPECT_EQ(b->pixels, nullptr);
        EXPECT_EQ(b->depth_buffer, 0u);
        EXPECT_EQ(unpack_alignment(), 4);
        glBindTexture(GL_TEXTURE_2D, b->texture);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), c.w);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(gfx_texture_format(static_cast<uint8_t>(c.format))));
        EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, c.w, c.h, c.comp), pixels[i]);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoaderTexture, BitmapResizedToPowerOfTwoWithoutNpot) {
    // Without npot, each side becomes a power of two, between 32 and 4096 in these cases. For
    // example, 300x200 becomes 256x128 and 5000x4096 becomes 4096x4096. Sides of 16 and 5 both
    // rise to 32, while 64 stays 64.
    struct {
        int w, h, rw, rh;
    } cases[] = {{16, 16, 32, 32}, {300, 200, 256, 128}, {64, 64, 64, 64}, {5000, 4096, 4096, 4096}, {5, 5, 32, 32}};
    Entries entries;
    std::vector<Bytes> pixels;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The 5000-wide image is one constant grey channel to keep the test small, and its GL
        // readback is skipped.
        int comp = cases[i].w > 1000 ? 1 : 3;
        pixels.push_back(cases[i].w > 1000 ? Bytes(static_cast<size_t>(cases[i].w) * cases[i].h, 90)
                                           : pattern(cases[i].w, cases[i].h, comp, 7 + static_cast<uint32_t>(i)));
        entries.push_back({"r" + std::to_string(i) + ".png", png(cases[i].w, cases[i].h, comp, pixels[i])});
    }
    package(entries);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        int comp = c.w > 1000 ? 1 : 3;
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Bitmap* b =
            bitmap("filename=\"r" + std::to_string(i) + ".png\" texture_format=\"0\" texture_filter=\"0\"", 0, 1);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, c.rw);
        EXPECT_EQ(b->height, c.rh);
        ASSERT_NE(b->pixels, nullptr);  // kept
        // Expected pixels come from mat_resize_nearest. An image whose size did not change is
        // compared with its source instead.
        uint8_t* want = mat_resize_nearest(pixels[i].data(), c.w, c.h, static_cast<uint8_t>(comp), c.rw, c.rh);
        if (c.w == c.rw && c.h == c.rh)
            EXPECT_EQ(std::memcmp(b->pixels, pixels[i].data(), pixels[i].size()), 0);
        else
            EXPECT_EQ(std::memcmp(b->pixels, want, static_cast<size_t>(c.rw) * c.rh * comp), 0);
        glBindTexture(GL_TEXTURE_2D, b->texture);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), c.rw);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), c.rh);
        if (c.w < 1000) {
            EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, c.rw, c.rh, comp), Bytes(want, want + c.rw * c.rh * comp));
        }
        std::free(want);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoaderTexture, BitmapFilters) {
    Bytes px = pattern(8, 4, 3, 3);
    package({{"f.png", png(8, 4, 3, px)}, {"g.jpg", Bytes(kRampJpeg, kRampJpeg + sizeof kRampJpeg)}});
    struct {
        int filter;
        GLint mag, min;
        bool levels;
    } cases[] = {{0, GL_NEAREST, GL_NEAREST, false},
                 {1, GL_LINEAR, GL_LINEAR, false},
                 {2, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},
                 {3, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, false}};  // GL's defaults: nothing set
    // Mipmaps appear only with filter 2: the 8x4 image gets a level 1 of width 4 and a level 3 of
    // width 1. Other filters leave those levels empty.
    for (const auto& c : cases) {
        Bitmap* b =
            bitmap("filename=\"f.png\" texture_format=\"0\" texture_filter=\"" + std::to_string(c.filter) + "\"", 1);
        glBindTexture(GL_TEXTURE_2D, b->texture);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag) << c.filter;
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min) << c.filter;
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), c.levels ? 4 : 0) << c.filter;
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), c.levels ? 1 : 0) << c.filter;
        EXPECT_EQ(b->texture_filter, c.filter);
    }
    // The JPEG decodes to 8x6 RGB, and the uploaded texture must equal stb_image's own decoding of
    // the same bytes.
    Bitmap* j = bitmap("filename=\"g.jpg\" texture_format=\"0\" texture_filter=\"1\"", 1);
    EXPECT_EQ(j->width, 8);
    EXPECT_EQ(j->height, 6);
    EXPECT_EQ(j->components, 3);
    glBindTexture(GL_TEXTURE_2D, j->texture);
    Bytes ramp = read_texture(GL_TEXTURE_2D, 0, 8, 6, 3);
    int w = 0, h = 0, n = 0;
    uint8_t* decoded = stbi_load_from_memory(kRampJpeg, sizeof kRampJpeg, &w, &h, &n, 0);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(ramp, Bytes(decoded, decoded + 8 * 6 * 3));
    stbi_image_free(decoded);
    // Lossy, but still the ramp.
    EXPECT_NEAR(ramp[(2 * 8 + 7) * 3], 210, 40);
    EXPECT_NEAR(ramp[(5 * 8 + 1) * 3 + 1], 200, 40);
    EXPECT_EQ(unpack_alignment(), 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The package holds a PNG cut short after its signature and an empty entry; missing.png is not in
// it at all.
TEST_F(LoaderTexture, BitmapWithoutImageUploadsNothing) {
    package({{"bad.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}}, {"empty.png", Bytes{}}});
    // Four kinds of node without a usable image are read, each with and without npot. Every one
    // still appends a record, hence 8 records, with zero sizes and a texture object that has no
    // level 0.
    for (uint8_t npot : {0, 1}) {
        for (const char* attrs : {"filename=\"missing.png\" texture_format=\"1\" texture_filter=\"2\"",
                                  "filename=\"bad.png\" texture_format=\"1\" texture_filter=\"2\"",
                                  "filename=\"empty.png\" texture_format=\"3\" texture_filter=\"0\"",
                                  "texture_format=\"1\" texture_filter=\"1\""}) {
            SCOPED_TRACE(testing::Message() << attrs << " npot " << int(npot));
            Bitmap* b = bitmap(attrs, npot, 1);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->width, 0);
            EXPECT_EQ(b->height, 0);
            EXPECT_EQ(b->components, 0);
            EXPECT_EQ(b->pixels, nullptr);
            glBindTexture(GL_TEXTURE_2D, b->texture);
            EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
    EXPECT_EQ(demo_->bitmaps->count, 8);
}

TEST_F(LoaderTexture, BitmapFromTheBitmapsFolderWithoutPackage) {
    // No package is open here because file_ is still null. The reader then looks in bitmaps/ below
    // the working directory, so the test changes into the temporary folder.
    std::string dir = vt_test_tmpdir();
    ASSERT_EQ(::mkdir((dir + "/bitmaps").c_str(), 0755), 0);
    Bytes px = pattern(6, 3, 3, 11);
    ASSERT_TRUE(vt_test_write_file(dir + "/bitmaps/loose.png", png(6, 3, 3, px)));
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    Bitmap* b = bitmap("filename=\"loose.png\" texture_format=\"0\" texture_filter=\"1\"", 1);
    EXPECT_EQ(b->width, 6);
    EXPECT_EQ(b->height, 3);
    glBindTexture(GL_TEXTURE_2D, b->texture);
    EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, 6, 3, 3), px);
    // A name that leaves the folder is refused.
    Bitmap* up = bitmap("filename=\"../bitmaps/loose.png\" texture_format=\"0\" texture_filter=\"1\"", 1);
    EXPECT_EQ(up->width, 0);
    // Two dots inside a name are part of it.
    ASSERT_TRUE(vt_test_write_file(dir + "/bitmaps/b..png", png(6, 3, 3, px)));
    Bitmap* dots = bitmap("filename=\"b..png\" texture_format=\"0\" texture_filter=\"1\"", 1);
    EXPECT_EQ(dots->width, 6);
    EXPECT_EQ(dots->height, 3);
}

// --- Cubemap --------------------------------------------------------------

TEST_F(LoaderTexture, CubemapFacesGoToTheirTargetsInOrder) {
    // Six distinct solid colours make any face uploaded to the wrong target show on readback.
    const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    Entries entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({std::string(kFaces[i]) + ".png", png(4, 4, 3, solid(4, 4, 3, colours[i]))});
    package(entries);
    for (int filter : {0, 1}) {
        // With keep 0, the face names stay but their pixels are dropped. Filter 0 gives nearest
        // and 1 gives linear, and edges are clamped.
        Cubemap* c = cubemap(face_attrs() + "texture_filter=\"" + std::to_string(filter) + "\"", 0);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name, "cube");
        EXPECT_EQ(c->width, 4);
        EXPECT_EQ(c->height, 4);
        EXPECT_EQ(c->components, 3);
        EXPECT_EQ(c->depth_buffer, 0u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(std::string(c->faces[i].name), std::string(kFaces[i]) + ".png");
            EXPECT_EQ(c->faces[i].pixels, nullptr);
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, c->texture);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(read_texture(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, 4, 4, 3), solid(4, 4, 3, colours[i]))
                << kFaces[i];
        EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        GLint want = filter == 0 ? GL_NEAREST : GL_LINEAR;
        EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), want);
        EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), want);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An image that two Bitmaps and a Cubemap's faces name is read and decoded
// once: with the package emptied after the first read, every node that the
// descriptions counted still gets its own copy; one more node finds none.
TEST_F(LoaderTexture, SharedImageIsDecodedOnceForEveryNodeThatNamesIt) {
    const Bytes pixels = pattern(4, 4, 3, 7);
    const std::string path = vt_test_tmpdir() + "/shared.dpk";
    ASSERT_TRUE(vt_test_write_package(path, {{"a.png", png(4, 4, 3, pixels)}}));
    std::string faces;
    // All six faces name a.png, so the description names it eight times in all.
    for (const char* f : kFaces) faces += std::string(f) + "=\"a.png\" ";
    // The budget is handed to the load so that what the kept copies hold can be checked after
    // forgetting.
    Budget budget = budget_new();
    ASSERT_NO_FATAL_FAILURE(share(path,
                                  "<Demo><Resources><Bitmap filename=\"a.png\"/><Bitmap filename=\"a.png\"/>"
                                  "<Cubemap " +
                                      faces + "/></Resources></Demo>",
                                  &budget));

    Bitmap* first = bitmap("filename=\"a.png\"", 1, 1);
    // Emptying the file shows that the later nodes do not read the package again.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    Bitmap* second = bitmap("filename=\"a.png\"", 1, 1);
    Cubemap* cube = cubemap(faces, 1);
    // A ninth read, beyond the eight counted, finds no shared copy left, and the empty package
    // gives nothing.
    Bitmap* extra = bitmap("filename=\"a.png\"", 1, 1);
    ASSERT_TRUE(first && second && cube && extra);
    // Each copy must hold the right bytes and be its own allocation, because each record frees its
    // own pixels at tear-down.
    std::vector<const uint8_t*> copies = {first->pixels, second->pixels};
    for (const CubeFace& f : cube->faces) copies.push_back(f.pixels);
    for (size_t i = 0; i < copies.size(); ++i) {
        ASSERT_NE(copies[i], nullptr) << i;
        EXPECT_EQ(Bytes(copies[i], copies[i] + pixels.size()), pixels) << i;
        for (size_t k = 0; k < i; ++k) EXPECT_NE(copies[i], copies[k]);
    }
    EXPECT_EQ(extra->pixels, nullptr);
    // Nothing stays counted for the kept copy after its last node.
    const uint64_t held = budget.used;
    loader_forget_images(file_);
    EXPECT_EQ(budget.used, held);
}

// Among many names, some of the longest (32 characters), each image named
// twice is found again for its second node with the package emptied after
// the first reads.
TEST_F(LoaderTexture, SharedImagesAmongManyNamesAreEachFoundAgain) {
    const int kNames = 200;
    Entries entries;
    std::vector<std::string> names;
    std::string text = "<Demo><Resources>";
    for (int i = 0; i < kNames; ++i) {
        std::string name = std::to_string(i) + ".png";
        // Every tenth name is padded with 'z' to 32 characters; name 0, for example, becomes 27
        // z's followed by "0.png".
        if (i % 10 == 0) name = std::string(32 - name.size(), 'z') + name;
        names.push_back(name);
        entries.push_back({name, png(1, 1, 3, pattern(1, 1, 3, static_cast<uint32_t>(i)))});
        text += "<Bitmap filename=\"" + name + "\"/><Bitmap filename=\"" + name + "\"/>";
    }
    text += "</Resources></Demo>";
    const std::string path = vt_test_tmpdir() + "/many.dpk";
    ASSERT_TRUE(vt_test_write_package(path, entries));
    Budget budget = budget_new();
    ASSERT_NO_FATAL_FAILURE(share(path, text, &budget));
    // The first pass reads each name once from the package while it still has its bytes.
    for (const std::string& name : names) ASSERT_NE(bitmap("filename=\"" + name + "\"", 1, 1)->pixels, nullptr) << name;
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    for (int i = 0; i < kNames; ++i) {
        const Bitmap* again = bitmap("filename=\"" + names[static_cast<size_t>(i)] + "\"", 1, 1);
        ASSERT_NE(again->pixels, nullptr) << names[static_cast<size_t>(i)];
        // pattern with the same seed rebuilds the 1x1 pixel, so each name must find its own image
        // and not a neighbour's.
        EXPECT_EQ(Bytes(again->pixels, again->pixels + 3), pattern(1, 1, 3, static_cast<uint32_t>(i))) << i;
    }
    loader_forget_images(file_);
}

TEST_F(LoaderTexture, CubemapOddRowsAndTwoComponentFacesReadBack) {
    // Sides 5, 3 and 2 with 3, 2 and 4 components give rows of 15, 6 and 8 bytes; the
    // two-component case is luminance-alpha.
    struct {
        int side, comp, format;
        const char* suffix;
    } cases[] = {{5, 3, 0, "_a"}, {3, 2, 3, "_b"}, {2, 4, 1, "_c"}};
    Entries entries;
    std::vector<std::vector<Bytes>> faces(3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 6; ++i) {
            faces[k].push_back(pattern(cases[k].side, cases[k].side, cases[k].comp, 100 * k + i));
            entries.push_back({std::string(kFaces[i]) + cases[k].suffix + ".png",
                               png(cases[k].side, cases[k].side, cases[k].comp, faces[k][i])});
        }
    package(entries);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(cases[k].suffix);
        node("<Cubemap name=\"c\" texture_format=\"" + std::to_string(cases[k].format) + "\" texture_filter=\"1\" " +
             face_attrs(cases[k].suffix) + "/>");
        // With keep 1 the face pixels stay and are compared with their sources.
        loader_read_cubemap(&load_, file_, 1);
        Cubemap* c = pool_item_at<Cubemap>(demo_->cubemaps->count, demo_->cubemaps);
        EXPECT_EQ(c->components, cases[k].comp);
        EXPECT_EQ(unpack_alignment(), 4);
        glBindTexture(GL_TEXTURE_CUBE_MAP, c->texture);
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(c->faces[i].pixels, nullptr);  // kept
            EXPECT_EQ(std::memcmp(c->faces[i].pixels, faces[k][i].data(), faces[k][i].size()), 0);
            EXPECT_EQ(read_texture(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, cases[k].side, cases[k].side, cases[k].comp),
                      faces[k][i]);
        }
        EXPECT_EQ(level_param(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(gfx_texture_format(static_cast<uint8_t>(cases[k].format))));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoaderTexture, CubemapWithMismatchedOrMissingFaceUploadsNothing) {
    const uint8_t grey[3] = {9, 9, 9};
    Entries entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({std::string(kFaces[i]) + ".png", png(8, 8, 3, solid(8, 8, 3, grey))});
    // Six equal faces that are not square: GL refuses them for a cube map.
    for (int i = 0; i < 6; ++i)
        entries.push_back({std::string(kFaces[i]) + "_wide.png", png(8, 4, 3, solid(8, 4, 3, grey))});
    // These faces differ from the 8x8 RGB ones in size, in channel count, or by not being an image
    // at all.
    entries.push_back({"small.png", png(4, 4, 3, solid(4, 4, 3, grey))});
    entries.push_back({"lum.png", png(8, 8, 1, solid(8, 8, 1, grey))});
    entries.push_back({"bad.png", Bytes{1, 2, 3, 4}});
    package(entries);
    const std::string base = "xp=\"xp.png\" xn=\"xn.png\" yp=\"yp.png\" yn=\"yn.png\" zp=\"zp.png\" ";
    // Each set breaks one of six matching 8x8 RGB faces: a smaller, luminance or undecodable zn; a
    // zn absent from the package; no zn attribute; or all faces 8x4. Every set gives zero sizes
    // and no kept pixels, while a texture object is still made without a level 0.
    for (const std::string& faces : {base + "zn=\"small.png\"", base + "zn=\"lum.png\"", base + "zn=\"bad.png\"",
                                     base + "zn=\"none.png\"", base, face_attrs("_wide")}) {
        SCOPED_TRACE(faces);
        Cubemap* c = cubemap(faces + " texture_filter=\"0\"", 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->width, 0);
        EXPECT_EQ(c->height, 0);
        EXPECT_EQ(c->components, 0);
        for (const CubeFace& f : c->faces) EXPECT_EQ(f.pixels, nullptr);
        EXPECT_NE(c->texture, 0u);
        glBindTexture(GL_TEXTURE_CUBE_MAP, c->texture);
        EXPECT_EQ(level_param(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- VTTexture and full pools ---------------------------------------------

TEST_F(LoaderTexture, VTTextureKeepsLowTypeBitsAndTheWholeId) {
    // type is kept to 8 bits, so 259 becomes 3, while id keeps all of 70000.
    node("<VTTexture type=\"259\" id=\"70000\"/>");
    loader_read_vttexture(&load_);
    // A node with no attributes gives zeros for both fields.
    node("<VTTexture/>");
    loader_read_vttexture(&load_);
    VTTexture* a = pool_item<VTTexture>(1, demo_->vttextures);
    EXPECT_EQ(a->type, 3);
    EXPECT_EQ(a->id, 70000);
    VTTexture* b = pool_item<VTTexture>(2, demo_->vttextures);
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->id, 0);
    node("<VTTexture type=\"1\" id=\"3\"/>");
    loader_read_vttexture(&load_);
    EXPECT_EQ(pool_item<VTTexture>(3, demo_->vttextures)->id, 3);
    EXPECT_EQ(demo_->bitmaps->refcount[2], 0);  // nothing is counted here
}

TEST_F(LoaderTexture, FullPoolsLeaveTheNodeUnloaded) {
    // Each pool is filled until pool_add returns 0, so every reader below finds no free record.
    for (HandlePool* pool : {demo_->layers, demo_->procedural_textures, demo_->effect2ds, demo_->bitmaps,
                             demo_->cubemaps, demo_->vttextures}) {
        while (pool_add(pool) != 0) {}
        // Records made here are not readers' records: zero them for tear-down.
        for (uint32_t p = 1; p <= pool->count; ++p) std::memset(pool_at(p, pool), 0, pool->elem_size);
    }
    node("<Layer type=\"1\" name=\"x\"/>");
    loader_read_layer(&load_);
    node("<ProceduralTexture type=\"255\"><i>1</i></ProceduralTexture>");
    loader_read_procedural_texture(&load_);
    node("<Effect2D name=\"e\" resolution=\"64x64\"/>");
    loader_read_effect2d(&load_, &caps_);
    node("<Bitmap filename=\"a.png\"/>");
    // Bitmap and Cubemap get a null file. Pool counts must stay at capacity, and GL must report no
    // error.
    loader_read_bitmap(&load_, nullptr, &caps_, 0);
    node("<Cubemap name=\"c\"/>");
    loader_read_cubemap(&load_, nullptr, 0);
    node("<VTTexture type=\"1\" id=\"2\"/>");
    loader_read_vttexture(&load_);
    EXPECT_EQ(demo_->layers->count, POOL_CAPACITY);
    EXPECT_EQ(demo_->vttextures->count, POOL_CAPACITY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- Without the GL capabilities (children run under Mesa overrides) -------

TEST_F(LoaderTexture, DISABLED_ChildWithoutNpotCapability) {
    // This test runs only in the child process started by the next test, with GL 2.1 and the
    // extension removed. It fails at once if the override did not take effect.
    ASSERT_FALSE(GLEW_ARB_texture_non_power_of_two);
    Bytes wide = pattern(300, 200, 3, 21);
    Bytes odd = pattern(5, 5, 3, 22);
    const uint8_t colours[6][3] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {40, 40, 0}, {0, 50, 50}, {60, 0, 60}};
    Entries entries = {{"wide.png", png(300, 200, 3, wide)}, {"odd.png", png(5, 5, 3, odd)}};
    for (int i = 0; i < 6; ++i)
        entries.push_back({std::string(kFaces[i]) + ".png", png(8, 8, 3, solid(8, 8, 3, colours[i]))});
    package(entries);

    // 300x200 becomes 256x128. Filter 2 builds mipmaps, halving each side and holding it at 1:
    // 128x64, 64x32 and so on down to 2x1, then 1x1 at level 8, with no level 9.
    Bitmap* b = bitmap("filename=\"wide.png\" texture_format=\"0\" texture_filter=\"2\"", 0);
    ASSERT_EQ(b->width, 256);
    ASSERT_EQ(b->height, 128);
    uint8_t* want = mat_resize_nearest(wide.data(), 300, 200, 3, 256, 128);
    glBindTexture(GL_TEXTURE_2D, b->texture);
    EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, 256, 128, 3), Bytes(want, want + 256 * 128 * 3));
    std::free(want);
    for (int level = 1, w = 128, h = 64; level <= 8; ++level, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        EXPECT_EQ(level_param(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), w) << level;
        EXPECT_EQ(level_param(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), h) << level;
    }
    EXPECT_EQ(level_param(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH), 0);

    // The 5x5 image rises to 32x32.
    Bitmap* o = bitmap("filename=\"odd.png\" texture_format=\"0\" texture_filter=\"0\"", 0);
    ASSERT_EQ(o->width, 32);
    want = mat_resize_nearest(odd.data(), 5, 5, 3, 32, 32);
    glBindTexture(GL_TEXTURE_2D, o->texture);
    EXPECT_EQ(read_texture(GL_TEXTURE_2D, 0, 32, 32, 3), Bytes(want, want + 32 * 32 * 3));
    std::free(want);

    // 8x8 faces are already powers of two and load unchanged.
    Cubemap* c = cubemap(face_attrs() + "texture_filter=\"1\"", 0);
    ASSERT_EQ(c->width, 8);
    glBindTexture(GL_TEXTURE_CUBE_MAP, c->texture);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(read_texture(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, 8, 8, 3), solid(8, 8, 3, colours[i])) << i;
    EXPECT_EQ(unpack_alignment(), 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Re-runs this test binary on the disabled test with Mesa's GL version and extension overrides. An
// exit status of 0 means that test passed, and its output is printed if it did not.
TEST(LoaderTextureGl, BitmapAndCubemapOnGlWithoutNpot) {
    std::string output;
    EXPECT_EQ(
        0, vt_test_rerun_self(
               "LoaderTexture.DISABLED_ChildWithoutNpotCapability",
               {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two"}, &output))
        << output;
}

TEST_F(LoaderTexture, Effect2DUploadsFromMemoryWhenTheBufferCannotBeMapped) {
    // GLEW's entry point stands in for a driver whose mapping fails.
    PFNGLMAPBUFFERPROC saved = __glewMapBuffer;
    // The stub always returns null, so every attempt to map the buffer fails.
    __glewMapBuffer = [](GLenum, GLenum) -> void* { return nullptr; };
    testing::internal::CaptureStdout();
    Effect2D* e = effect(
        "<Effect2D name=\"fx\" type=\"50\" texture_format=\"0\" texture_filter=\"0\" resolution=\"64x64\" "
        "bpp=\"24\"/>",
        1);
    std::string out = testing::internal::GetCapturedStdout();
    // The entry point is restored before any ASSERT can return, so later tests get the real one.
    __glewMapBuffer = saved;
    ASSERT_NE(e, nullptr);
    // The reader logs the failure and then uploads from memory. The buffer still exists and is
    // left unbound, and the 64x64 texture holds the zeroed image.
    EXPECT_NE(out.find("Effect2D fx: pixel buffer cannot be mapped."), std::string::npos) << out;
    EXPECT_NE(e->pbo, 0u);
    GLint bound = -1;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glBindTexture(GL_TEXTURE_2D, e->texture);
    EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 64);
    Bytes img = read_texture(GL_TEXTURE_2D, 0, 64, 64, 3);
    EXPECT_EQ(img, Bytes(img.size(), 0));
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
