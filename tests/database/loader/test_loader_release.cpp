// Images for the texture readers and the release of a loaded demo.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "loader_fixture.h"
#include "vt_records.h"
#include "vtgl.h"

#include <stb_image_write.h>

namespace {

// Write callback for stbi_write_png_to_func. The context is the output vector and each call
// appends size bytes, so a whole PNG builds up in memory.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    out->insert(out->end(), b, b + size);
}

// Pixel byte i is i * 7 + 1 cut to 8 bits, so neighbouring bytes differ. For example, byte 44
// gives 309, which is stored as 53.
std::vector<uint8_t> png(int w, int h, int comp) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * comp);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append, &out, w, h, comp, pixels.data(), w * comp);
    return out;
}

TEST(LoaderImage, FromPackage) {
    // Entries: an RGB PNG and a grey PNG that decode, an empty "j.jpg", and three bytes that form
    // no image.
    FILE* f = lt_open_package({{"a.png", png(5, 3, 3)}, {"g.png", png(2, 2, 1)}, {"j.jpg", {}}, {"bad", {1, 2, 3}}});
    ASSERT_NE(f, nullptr);
    LoadedImage a = loader_load_image(f, "a.png");
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.height, 3);
    EXPECT_EQ(a.components, 3);
    ASSERT_NE(a.pixels, nullptr);
    EXPECT_EQ(a.pixels[0], 1);
    // Byte 44 is the last of 5 * 3 * 3 = 45.
    EXPECT_EQ(a.pixels[44], static_cast<uint8_t>(44 * 7 + 1));
    // The caller frees decoded pixels with std::free.
    std::free(a.pixels);
    LoadedImage g = loader_load_image(f, "g.png");
    EXPECT_EQ(g.components, 1);
    std::free(g.pixels);
    for (const char* name : {"bad", "missing", "j.jpg"}) {
        LoadedImage z = loader_load_image(f, name);
        EXPECT_EQ(z.pixels, nullptr) << name;
        // A failed load leaves width, height and components at zero, as well as leaving pixels
        // null.
        EXPECT_EQ(z.width + z.height + z.components, 0) << name;
    }
    std::fclose(f);
}

// A 16 x 8 baseline JPEG of one colour (200, 100, 50), made with ImageMagick.
const uint8_t kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04, 0x03, 0x03,
    0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07, 0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a,
    0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15,
    0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03,
    0x04, 0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00,
    0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x16, 0x01, 0x01,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x08, 0xff,
    0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x91, 0x0f, 0x69,
    0x00, 0x1f, 0xff, 0xd9,
};

TEST(LoaderImage, JpegAndOversizedHeader) {
    std::vector<uint8_t> jpg(kJpeg, kJpeg + sizeof(kJpeg));
    // big keeps the body of a valid 4 x 4 PNG, but its header is rewritten below to claim a far
    // larger size.
    std::vector<uint8_t> big = png(4, 4, 3);
    // IHDR width and height (big-endian at bytes 16 and 20) claim 60000 x 60000.
    for (int at : {16, 20}) {
        big[at] = 0;
        big[at + 1] = 0;
        big[at + 2] = 0xEA;
        big[at + 3] = 0x60;
    }
    FILE* f = lt_open_package({{"j.jpg", jpg}, {"big.png", big}});
    LoadedImage j = loader_load_image(f, "j.jpg");
    EXPECT_EQ(j.width, 16);
    EXPECT_EQ(j.height, 8);
    EXPECT_EQ(j.components, 3);
    ASSERT_NE(j.pixels, nullptr);
    // JPEG is lossy, so the colours are checked to within 3.
    EXPECT_NEAR(j.pixels[0], 200, 3);
    EXPECT_NEAR(j.pixels[1], 100, 3);
    std::free(j.pixels);
    LoadedImage b = loader_load_image(f, "big.png");
    EXPECT_EQ(b.pixels, nullptr);
    // The refused image also reports a width of 0.
    EXPECT_EQ(b.width, 0);
    std::fclose(f);
}

// Empty IDAT chunks carry no data; one before the image data decodes the same.
TEST(LoaderImage, EmptyDataChunks) {
    std::vector<uint8_t> plain = png(5, 3, 3);
    // A chunk whose length field is 0: four length bytes, four type bytes and four check bytes, 12
    // in all.
    const uint8_t empty_idat[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    std::vector<uint8_t> padded = plain;
    // The 8 signature bytes, plus the IHDR chunk's 12 bytes of framing and 13 bytes of data, put
    // the first insert right after IHDR at byte 33.
    size_t first_chunk_end = 8 + 12 + 13;  // signature, IHDR
    padded.insert(padded.begin() + first_chunk_end, empty_idat, empty_idat + 12);
    // The last 12 bytes of a PNG are the IEND chunk, which carries no data, so this insert goes
    // just before it.
    padded.insert(padded.end() - 12, empty_idat, empty_idat + 12);
    FILE* f = lt_open_package({{"plain.png", plain}, {"padded.png", padded}});
    LoadedImage a = loader_load_image(f, "plain.png");
    LoadedImage b = loader_load_image(f, "padded.png");
    ASSERT_NE(a.pixels, nullptr);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.width, 5);
    EXPECT_EQ(b.height, 3);
    // 45 = 5 * 3 * 3 bytes.
    EXPECT_EQ(std::vector<uint8_t>(a.pixels, a.pixels + 45), std::vector<uint8_t>(b.pixels, b.pixels + 45));
    std::free(a.pixels);
    std::free(b.pixels);
    std::fclose(f);
}

TEST(LoaderImage, FromBitmapsFolder) {
    // With no package file the loader reads from bitmaps/ under the working directory, so the test
    // moves into a fresh temporary directory.
    std::string dir = vt_test_tmpdir();
    char buf[4096];
    // If getcwd fails, the test returns to "." at the end.
    std::string old = getcwd(buf, sizeof(buf)) ? buf : ".";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("bitmaps", 0700), 0);
    ASSERT_TRUE(vt_test_write_file("bitmaps/b.png", png(3, 2, 4)));
    ASSERT_TRUE(vt_test_write_file("outside.png", png(3, 2, 4)));
    LoadedImage b = loader_load_image(nullptr, "b.png");
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.components, 4);
    std::free(b.pixels);
    // A name that climbs out of bitmaps/ is refused even though the file exists.
    LoadedImage o = loader_load_image(nullptr, "../outside.png");
    EXPECT_EQ(o.pixels, nullptr);
    // Restores the working directory for the tests that follow.
    ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(LoaderRelease, NothingToRelease) {
    // A null argument must be accepted without a crash, whether it comes alone or with the others.
    loader_free_demo(nullptr, nullptr, nullptr);
    loader_free_demo(xml_parse("<a><b/></a>"), nullptr, nullptr);
    loader_free_demo(nullptr, demo_create(), nullptr);
}

// Binding once turns the generated name into a texture object; glIsTexture reports false for a
// name that was only generated.
uint32_t new_texture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The same holds for buffers. GL_PIXEL_UNPACK_BUFFER only serves as a target to bind to once.
uint32_t new_buffer() {
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, b);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return b;
}

// The memory comes from calloc, so the release code can hand it to free.
uint8_t* bytes(size_t n) { return static_cast<uint8_t*>(std::calloc(n, 1)); }

// Everything the records own goes: pixel buffers (LSan checks them in the
// sanitizer build) and GL names.
TEST(LoaderRelease, RecordsAndGlNames) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    GlCaps caps = vt_test_full_caps();
    // The records are added by hand rather than loaded, so each owned field is set directly.
    Demo* demo = demo_create();
    ASSERT_NE(demo, nullptr);
    std::vector<uint32_t> textures, buffers;

    Layer* layer = nullptr;
    vt_test_add(demo->layers, &layer);
    layer->pixels = bytes(256 * 256 * 3);
    ProceduralTexture* out = nullptr;
    vt_test_add(demo->procedural_textures, &out);
    // A ProceduralTexture of type 255 owns a texture and pixels; the second one owns only pixels.
    out->type = 255;
    out->texture = new_texture();
    out->pixels = bytes(16);
    textures.push_back(out->texture);
    ProceduralTexture* in = nullptr;
    vt_test_add(demo->procedural_textures, &in);
    in->pixels = bytes(16);

    Effect2D* e = nullptr;
    vt_test_add(demo->effect2ds, &e);
    // An Effect2D of type 0 owns a texture and a pixel buffer.
    e->type = 0;
    e->texture = new_texture();
    e->pbo = new_buffer();
    textures.push_back(e->texture);
    buffers.push_back(e->pbo);

    Bitmap* b = nullptr;
    vt_test_add(demo->bitmaps, &b);
    b->texture = new_texture();
    b->pixels = bytes(12);
    glGenRenderbuffersEXT(1, &b->depth_buffer);
    // The renderbuffer is bound once so that it exists as an object before release.
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, b->depth_buffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    // The name is copied out because the record may be gone after release.
    uint32_t depth = b->depth_buffer;
    textures.push_back(b->texture);

    Cubemap* c = nullptr;
    vt_test_add(demo->cubemaps, &c);
    c->texture = new_texture();
    textures.push_back(c->texture);
    // Each cube face owns its own pixel block.
    for (CubeFace& face : c->faces) face.pixels = bytes(8);

    Mesh* m = nullptr;
    vt_test_add(demo->models, &m);
    m->mesh_data = bytes(64);
    m->line_indices = static_cast<uint16_t*>(std::calloc(6, 2));
    m->centroid = static_cast<float*>(std::calloc(3, 4));
    // One coordinate set, so only uv1 gets a buffer while vbo_uv2 and vbo_uv3 stay 0.
    m->uv_sets = 1;
    m->vbo_positions = new_buffer();
    m->vbo_uv1 = new_buffer();
    m->vbo_normals = new_buffer();
    m->vbo_indices = new_buffer();
    for (uint32_t n : {m->vbo_positions, m->vbo_uv1, m->vbo_normals, m->vbo_indices}) buffers.push_back(n);

    Genmesh* g = nullptr;
    vt_test_add(demo->genmeshes, &g);
    // A Genmesh of type 2 that owns nothing.
    g->type = 2;

    // Every name is checked to exist first, so the false results afterwards must come from the
    // release.
    for (uint32_t t : textures) ASSERT_TRUE(glIsTexture(t));
    for (uint32_t n : buffers) ASSERT_TRUE(glIsBuffer(n));
    // Release takes the parsed document, the demo and the caps.
    loader_free_demo(xml_parse("<d/>"), demo, &caps);
    for (uint32_t t : textures) EXPECT_FALSE(glIsTexture(t)) << t;
    for (uint32_t n : buffers) EXPECT_FALSE(glIsBuffer(n)) << n;
    EXPECT_FALSE(glIsRenderbufferEXT(depth));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    vt_test_gl_close(&gl);
}

}  // namespace
