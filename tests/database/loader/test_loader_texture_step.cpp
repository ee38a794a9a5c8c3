/*
 * Builds a package holding a compressed demo description with one Variable, Layer,
 * ProceduralTexture, Effect2D, Bitmap, Cubemap and VTTexture node, plus a PNG entry, then loads it
 * step by step through the loader. It checks pool counts and parsed fields, and reads the bitmap's
 * texels back from GL. It then frees the demo and checks that its texture and buffer names are
 * gone. A GL context and gfx_init must be in place before loading, and they are torn down in
 * reverse order after the file is closed.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "database/demo.h"
#include "database/loader/loader_internal.h"
#include "render/gfx.h"
#include "vt_test.h"

namespace {

// A 1x1 RGB PNG of (10, 20, 30), so that this file needs no image writer.
std::vector<uint8_t> tiny_png() {
    return {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
            0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xe0, 0x12, 0x91, 0x03, 0x00, 0x00, 0x68, 0x00, 0x3d, 0x54,
            0x08, 0xa3, 0xf7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
}

}  // namespace

// The texture readers reached through the loader's dispatch, and every GL
// name they made released by the demo's release.
TEST(LoaderTextureStep, TextureNodesLoadThroughTheStepAndAreReleased) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    gfx_init();
    std::string faces;
    // All six cubemap faces name the same one-pixel entry, which is why the cubemap's width is
    // expected to be 1.
    for (const char* f : {"xp", "xn", "yp", "yn", "zp", "zn"}) faces += std::string(f) + "=\"px.png\" ";
    const std::string xml =
        "<Demo enable_texture_combiners=\"1\" title=\"textures\"><Nodes>"
        "<Variable name=\"v\" type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
        "<s type=\"0\" length=\"100\"><p>0.25</p></s></Variable>"
        "<Layer type=\"0\" name=\"l\"><p>1</p><p>2</p></Layer>"
        "<ProceduralTexture name=\"o\" type=\"255\" texture_format=\"0\" texture_filter=\"1\" xpos=\"0\" "
        "ypos=\"0\"><i>1</i></ProceduralTexture>"
        "<Effect2D name=\"e\" type=\"0\" texture_format=\"0\" texture_filter=\"0\" resolution=\"64x64\" "
        "bpp=\"8\"><p>1</p></Effect2D>"
        "<Bitmap filename=\"px.png\" texture_format=\"0\" texture_filter=\"1\"/>"
        "<Cubemap name=\"c\" texture_format=\"0\" texture_filter=\"0\" " +
        faces +
        "/>"
        "<VTTexture type=\"1\" id=\"1\"/>"
        "</Nodes></Demo>";
    std::string path = vt_test_tmpdir() + "/t.dpk";
    // Entry names must match what the XML refers to: the loader opens "demo.xmlz", and the Bitmap
    // and Cubemap attributes name "px.png".
    ASSERT_TRUE(vt_test_write_package(path, {{"demo.xmlz", vt_test_compress_entry(xml)}, {"px.png", tiny_png()}}));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);

    GlCaps caps = vt_test_full_caps();
    DemoLoad load = {};
    loader_open_entry(file, "demo.xmlz", &load);
    ASSERT_NE(load.demo, nullptr);
    // Seven is the number of child elements under Nodes.
    ASSERT_EQ(load.node_total, 7);
    int steps = 0;
    while (load.section && loader_step(file, &load, &caps, 0, 0, 1) < 100 && steps < 100) ++steps;
    EXPECT_EQ(steps, 7);
    Demo* demo = load.demo;
    ASSERT_EQ(demo->layers->count, 1);
    ASSERT_EQ(demo->procedural_textures->count, 1);
    ASSERT_EQ(demo->effect2ds->count, 1);
    ASSERT_EQ(demo->bitmaps->count, 1);
    ASSERT_EQ(demo->cubemaps->count, 1);
    ASSERT_EQ(demo->vttextures->count, 1);

    // Each pool holds one item, reached with index 1; params[1] is the Layer's second p value.
    EXPECT_EQ(pool_item<Layer>(1, demo->layers)->params[1], 2.0f);
    Effect2D* e = pool_item<Effect2D>(1, demo->effect2ds);
    EXPECT_EQ(e->params[0], 1);
    EXPECT_EQ(pool_item<Variable>(1, demo->variables)->cache_time, 0);
    // The cached value comes from the single p value inside the Variable's s element.
    EXPECT_EQ(pool_item<Variable>(1, demo->variables)->cache_value, 0.25f);
    Bitmap* b = pool_item<Bitmap>(1, demo->bitmaps);
    EXPECT_EQ(b->width, 1);
    // Three components follow from the PNG being RGB.
    EXPECT_EQ(b->components, 3);
    Cubemap* c = pool_item<Cubemap>(1, demo->cubemaps);
    EXPECT_EQ(c->width, 1);
    EXPECT_EQ(pool_item<VTTexture>(1, demo->vttextures)->type, 1);

    glBindTexture(GL_TEXTURE_2D, b->texture);
    uint8_t px[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 30);

    // The names and the PBO are copied out here because the structures holding them are gone once
    // the demo is freed.
    std::vector<GLuint> textures = {pool_item<ProceduralTexture>(1, demo->procedural_textures)->texture, e->texture,
                                    b->texture, c->texture};
    GLuint pbo = e->pbo;
    for (GLuint t : textures) EXPECT_TRUE(glIsTexture(t)) << t;
    EXPECT_TRUE(glIsBuffer(pbo));
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    // Layer pixels are the front end's to release.
    Layer* l = pool_item<Layer>(1, demo->layers);
    std::free(l->pixels);
    l->pixels = nullptr;
    // After this call, every name recorded above must fail glIsTexture or glIsBuffer.
    loader_free_demo(load.root, load.demo, &caps);
    for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t)) << t;
    EXPECT_FALSE(glIsBuffer(pbo));
    std::fclose(file);
    gfx_shutdown();
    vt_test_gl_close(&gl);
}
