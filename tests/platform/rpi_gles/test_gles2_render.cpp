// The GLES2 program's own rendering pieces on a real OpenGL ES 2 context
// (an off-screen EGL surface): the format table, the default state, uploads
// whose internal format follows the data, Effect2D without pixel buffers,
// generated shaders that compile, and scene drawing that draws nothing off
// the GLSL path. Draw and buffer calls are counted through the linker's
// --wrap of those entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "content/effect2d.h"
#include "database/demo.h"
#include "database/pool.h"
#include "runtime/video/video_egl/vtvideo_egl_common.h"
#include "render/gfx.h"
#include "render/glsl.h"
#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "runtime/video/vtvideo.h"
#include "vt_records.h"

// --- counted entry points ---------------------------------------------------

namespace {
int draw_calls = 0;
int live_buffers = 0;
int most_live_buffers = 0;
}  // namespace

extern "C" {
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glGenBuffers(GLsizei n, GLuint* buffers);
void __real_glDeleteBuffers(GLsizei n, const GLuint* buffers);

void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++draw_calls;
    __real_glDrawElements(mode, count, type, indices);
}
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++draw_calls;
    __real_glDrawArrays(mode, first, count);
}
void __wrap_glGenBuffers(GLsizei n, GLuint* buffers) {
    live_buffers += n;
    if (live_buffers > most_live_buffers) most_live_buffers = live_buffers;
    __real_glGenBuffers(n, buffers);
}
void __wrap_glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i)
        if (buffers[i]) --live_buffers;
    __real_glDeleteBuffers(n, buffers);
}
}

namespace {

// The tools' off-screen OpenGL ES 2 context, 16 bits of depth as the
// program asks for.
struct Gles {
    VtEgl egl = {EGL_NO_DISPLAY, nullptr, EGL_NO_CONTEXT, EGL_NO_SURFACE};

    bool open(int width, int height) {
        // Mesa unloads its driver with the last display; kept loaded, the
        // leak checker can name the driver's own leaks, which it is told of.
        static void* driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL);
        (void)driver;
        if (!vtvideo_egl_open_offscreen(&egl, width, height, 16)) return false;
        glViewport(0, 0, width, height);
        return true;
    }
    ~Gles() { vtvideo_egl_close(&egl); }
};

GLuint compile(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// The texture drawn over the whole w x h viewport, one texel per pixel (no
// linear filtering); its RGB read back, rows bottom-up.
std::vector<uint8_t> draw_texture(GLuint texture, int w, int h) {
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER,
                                    "attribute vec2 p; varying vec2 uv;"
                                    "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                    "precision highp float; varying vec2 uv; uniform sampler2D t;"
                                    "void main() { gl_FragColor = texture2D(t, uv); }"));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    if (min_filter == GL_LINEAR) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    glDeleteProgram(program);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4), rgb;
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

// The image as the texture shows it: luminance on all three channels.
// A quad facing +z (two triangles) over arrays that outlive the draws.
struct QuadArrays {
    std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
};

// The quad as a new Mesh of demo's models; its slot in *slot.
Mesh* add_quad_mesh(Demo* demo, QuadArrays* quad, uint16_t* slot) {
    *slot = pool_add(demo->models);
    Mesh* m = pool_item<Mesh>(*slot, demo->models);
    std::memset(m, 0, sizeof *m);
    m->vertex_count = 4;
    m->index_count = 6;
    m->positions = quad->positions.data();
    m->normals = quad->normals.data();
    m->indices = quad->indices.data();
    return m;
}

std::vector<uint8_t> as_rgb(const std::vector<uint8_t>& image, int bpp) {
    if (bpp == 24) return image;
    std::vector<uint8_t> rgb;
    for (uint8_t l : image) rgb.insert(rgb.end(), {l, l, l});
    return rgb;
}

}  // namespace

TEST(Gles2Render, FormatTableHoldsThePlainFormatsTwice) {
    gfx_init();
    const uint32_t want[8] = {GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA,
                              GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA};
    for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(gfx_texture_format(i), want[i]) << int(i);
    EXPECT_EQ(gfx_texture_format(5), static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(gfx_texture_format(6), static_cast<uint32_t>(GL_LUMINANCE));
    gfx_shutdown();
}

// The same state on both paths, and no call OpenGL ES 2 refuses.
TEST(Gles2Render, DefaultStateIsTheSameOnBothPaths) {
    Gles gl;
    ASSERT_TRUE(gl.open(64, 64));
    struct State {
        GLint viewport[4], scissor[4], depth_func;
        GLboolean scissor_on, depth_on, blend_on;
        bool operator==(const State& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    State seen[2];
    for (uint8_t use_glsl : {0, 1}) {
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
        ViewportRect vp = {3, 5, 40, 22};
        gfx_default_state(1, use_glsl, &vp);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "use_glsl " << int(use_glsl);
        State& s = seen[use_glsl];
        std::memset(&s, 0, sizeof s);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depth_func);
        s.scissor_on = glIsEnabled(GL_SCISSOR_TEST);
        s.depth_on = glIsEnabled(GL_DEPTH_TEST);
        s.blend_on = glIsEnabled(GL_BLEND);
    }
    EXPECT_TRUE(seen[0] == seen[1]);
    const GLint rect[4] = {3, 5, 40, 22};
    EXPECT_EQ(std::memcmp(seen[1].viewport, rect, sizeof rect), 0);
    EXPECT_EQ(std::memcmp(seen[1].scissor, rect, sizeof rect), 0);
    EXPECT_EQ(seen[1].depth_func, GL_LEQUAL);
    EXPECT_TRUE(seen[1].scissor_on && seen[1].depth_on && seen[1].blend_on);
}

// OpenGL ES 2 takes an upload only when its internal format is the data's:
// an 8-bit image asked for as RGB, a 24-bit one asked for as RGBA are
// converted first. Both arrive whole, refreshes too, and no pixel buffer is
// made even when one is asked for.
TEST(Gles2Render, Effect2DUploadsConvertedWithoutPixelBuffers) {
    Gles gl;
    ASSERT_TRUE(gl.open(64, 64));
    gfx_init();
    struct Case {
        uint8_t bpp, texture_format, use_pbo;
    };
    for (const Case c : {Case{8, 0, 0}, Case{24, 1, 1}, Case{24, 5, 0}, Case{8, 4, 1}}) {
        Effect2D e;
        std::memset(&e, 0, sizeof e);
        e.type = EFFECT2D_PLASMA;
        e.width = e.height = 64;
        e.bpp = c.bpp;
        e.texture_format = c.texture_format;
        const float values[4] = {1.5f, 0.25f, 3.0f, 0.5f};
        effect2d_create_state(e.type, e.width, e.height, e.bpp, &e.state_cell);
        glGenTextures(1, &e.texture);
        live_buffers = most_live_buffers = 0;
        // The same image generated here, from a state of its own.
        std::vector<uint8_t> image(static_cast<size_t>(64) * 64 * c.bpp / 8);
        void* state = nullptr;
        effect2d_create_state(e.type, e.width, e.height, e.bpp, &state);
        effect2d_generate(e.type, e.width, e.height, e.bpp, values, &state, image.data());
        effect2d_free_state(e.type, e.width, e.height, e.bpp, &state);

        effect2d_upload(&e, values, c.use_pbo, 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << int(c.bpp) << " " << int(c.texture_format);
        // The first row in memory is the bottom one, in the image as on screen.
        std::vector<uint8_t> want = as_rgb(image, c.bpp);
        EXPECT_EQ(draw_texture(e.texture, 64, 64), want) << int(c.bpp) << " " << int(c.texture_format);
        effect2d_upload(&e, values, c.use_pbo, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(e.pbo, 0u);
        EXPECT_EQ(most_live_buffers, 0);
        glDeleteTextures(1, &e.texture);
        effect2d_free_state(e.type, e.width, e.height, e.bpp, &e.state_cell);
    }
    gfx_shutdown();
}

// A mipmap chain of RGB data asked for as RGBA, over an RGBA level 0:
// every level is converted and taken, so the texture is complete.
TEST(Gles2Render, MipmapLevelsConvertedToTheFormatAskedFor) {
    Gles gl;
    ASSERT_TRUE(gl.open(16, 16));
    std::vector<uint8_t> pixels(16 * 16 * 3), rgba;
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < pixels.size(); i += 3)
        rgba.insert(rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 255});
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    mat_upload_mipmaps(16, 16, pixels.data(), 3, GL_RGBA);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Sampled at its 1 x 1 level: the mean colour, not the black of a level
    // that was refused.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    std::vector<uint8_t> mean = draw_texture(texture, 1, 1);
    EXPECT_GT(mean[0] + mean[1] + mean[2], 0);
    glDeleteTextures(1, &texture);
}

// Off the GLSL path nothing is drawn, yet every noise object's copies are
// made and released within its own drawing; on the GLSL path the generated
// shaders (with the default precision put before them) compile and draw.
TEST(Gles2Render, SceneDrawsOnlyOnTheGlslPath) {
    Gles gl;
    ASSERT_TRUE(gl.open(64, 64));
    gfx_init();
    GlCaps caps = {};
    vtvideo_egl_caps(&caps);
    for (uint8_t use_glsl : {0, 1}) {
        Demo* demo = demo_create();
        ViewportRect vp = {0, 0, 64, 64};
        gfx_default_state(0, use_glsl, &vp);
        mat_reset();
        mat_ortho(-2.0f, 2.0f, -2.0f, 2.0f, -10.0f, 10.0f);
        std::memcpy(mat_view, mat_identity, sizeof mat_view);

        QuadArrays quad;
        uint16_t model = 0;
        Mesh* m = add_quad_mesh(demo, &quad, &model);
        GLuint mesh_buffers[3];
        glGenBuffers(3, mesh_buffers);
        glBindBuffer(GL_ARRAY_BUFFER, mesh_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, 48, quad.positions.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, mesh_buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, 48, quad.normals.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_buffers[2]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, quad.indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        m->vbo_positions = mesh_buffers[0];
        m->vbo_normals = mesh_buffers[1];
        m->vbo_indices = mesh_buffers[2];

        uint16_t material = pool_add(demo->materials);
        Material* mat = pool_item<Material>(material, demo->materials);
        std::memset(mat, 0, sizeof *mat);
        mat->red.f = 1.0f;
        mat->alpha.f = 1.0f;
        mat->blend_function = BLEND_OPAQUE;
        mat->depth_test = 1;
        mat->linewidth.f = 1.0f;
        if (use_glsl) {
            glsl_generate(mat, demo->lights, demo->vttextures);
            glsl_compile(mat, GLSL_GENERATED);
            ASSERT_NE(mat->generated, nullptr);
            EXPECT_TRUE(mat->generated->linked);
            // The text stays as generated: the precision is a string of its own.
            EXPECT_EQ(std::string(*mat->generated->fragment_text).find("precision"), std::string::npos);
        }

        uint16_t scene_slot = pool_add(demo->scenes);
        Scene* scene = pool_item<Scene>(scene_slot, demo->scenes);
        std::memset(scene, 0, sizeof *scene);
        scene->objects = pool8_create(sizeof(SceneObject));
        for (int k = 0; k < 3; ++k) {
            uint8_t slot = pool8_add(scene->objects);
            SceneObject* o = static_cast<SceneObject*>(pool8_get(slot, scene->objects));
            std::memset(o, 0, sizeof *o);
            o->type = OBJECT_MODEL;
            o->object = model;
            o->material = material;
            o->values[6].f = o->values[7].f = o->values[8].f = 0.5f;
            o->values[0].f = -1.0f + k;
            o->manipulator_count = 1;
            o->manipulators[0].type = MANIP_NOISE;
            o->manipulators[0].values[0].f = 0.3f;
            o->manipulators[0].values[1].f = 0.2f;
            o->manipulators[0].values[2].f = 2.0f;
        }

        draw_calls = 0;
        live_buffers = most_live_buffers = 0;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        render_draw_scene(scene, demo, 0, 0, 0, 0, &caps, use_glsl);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "use_glsl " << int(use_glsl);
        EXPECT_EQ(draw_calls, use_glsl ? 3 : 0);
        // Two noise buffers at a time, all released.
        EXPECT_EQ(most_live_buffers, 2) << "use_glsl " << int(use_glsl);
        EXPECT_EQ(live_buffers, 0);
        EXPECT_EQ(render_noise_positions, nullptr);
        EXPECT_EQ(render_noise_normals, nullptr);
        EXPECT_EQ(render_noise_vbos[0], 0u);
        EXPECT_EQ(render_noise_vbos[1], 0u);
        uint8_t center[4] = {};
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, center);
        EXPECT_EQ(center[0], use_glsl ? 255 : 0);

        if (mat->generated) {
            glsl_free_program(mat->generated);
            std::free(mat->generated);
            mat->generated = nullptr;
        }
        std::free(m->line_indices);
        std::free(m->centroid);
        m->line_indices = nullptr;
        m->centroid = nullptr;
        glDeleteBuffers(3, mesh_buffers);
        demo_destroy(demo);
    }
    gfx_shutdown();
}

// A half-window Bitmap target on a 1920 x 1080 display is 256 x 256 with a
// 16-bit depth renderbuffer of the same size, whatever the npot byte says,
// and the clip clears it through the framebuffer object.
TEST(Gles2Render, HalfWindowTargetOnAFullHdDisplay) {
    Gles gl;
    ASSERT_TRUE(gl.open(64, 64));
    gfx_init();
    GlCaps caps = {};
    vtvideo_egl_caps(&caps);
    ASSERT_EQ(caps.npot, 1);
    ViewportRect vp = {};
    gfx_letterbox(1920, 1080, 1920.0f / 1080.0f, &vp);
    gfx_default_state(caps.fbo, 1, &vp);

    Demo* demo = demo_create();
    uint16_t scene_slot = pool_add(demo->scenes);
    Scene* scene = pool_item<Scene>(scene_slot, demo->scenes);
    std::memset(scene, 0, sizeof *scene);
    scene->objects = pool8_create(sizeof(SceneObject));
    uint16_t light_slot = pool_add(demo->lights);
    Light* light = pool_item<Light>(light_slot, demo->lights);
    std::memset(light, 0, sizeof *light);
    light->values[3].f = 1.0f;  // diffuse yellow
    light->values[4].f = 1.0f;
    uint16_t bitmap_slot = 0;
    Bitmap* b = vt_test_add_target(demo->bitmaps, 64, 64, nullptr, &bitmap_slot);

    HandlePool8* clips = demo->timeline->clips[0];
    uint8_t s = pool8_add(clips);
    Clip* c = static_cast<Clip*>(pool8_get(s, clips));
    std::memset(c, 0, sizeof *c);
    c->id = scene_slot;
    c->length = 200;
    c->type = TARGET_HALF_BITMAP;
    c->rtex = bitmap_slot;
    c->clearcolor = light_slot;
    c->clip_bits = CLIP_CLEAR_COLOR | CLIP_CLEAR_Z;
    c->camera[6].f = 60.0f;
    c->camera[7].f = 100.0f;
    c->camera[8].f = 1.0f;
    demo_place_clip(0, 200, static_cast<uint32_t>(s - 1), 0, demo->timeline);

    EXPECT_EQ(render_frame(demo, 0, 1920, 1080, &vp, &caps, 1), 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(b->width, 256);
    EXPECT_EQ(b->height, 256);
    ASSERT_NE(b->depth_buffer, 0u);
    glBindRenderbuffer(GL_RENDERBUFFER, b->depth_buffer);
    GLint rw = 0, rh = 0, depth_format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &rw);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &rh);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &depth_format);
    EXPECT_EQ(rw, 256);
    EXPECT_EQ(rh, 256);
    EXPECT_EQ(depth_format, GL_DEPTH_COMPONENT16);
    // The target's texture as the clip left it: cleared to the light.
    std::vector<uint8_t> texels = draw_texture(b->texture, 64, 64);
    for (size_t i = 0; i < texels.size(); i += 3) {
        ASSERT_EQ(texels[i], 255) << i;
        ASSERT_EQ(texels[i + 1], 255) << i;
        ASSERT_EQ(texels[i + 2], 0) << i;
    }

    glDeleteTextures(1, &b->texture);
    glDeleteRenderbuffers(1, &b->depth_buffer);
    demo_destroy(demo);
    gfx_shutdown();
}

namespace {

// One first frame on a fresh context, with the warm-up frame before it or
// not: a GLSL quad added onto a Bitmap target (grey 40 at first) and onto
// the window (grey 20), neither cleared. The window, then the target, as
// RGB; second gets the frame after.
std::vector<uint8_t> first_frame(bool warm_up, std::vector<uint8_t>* second) {
    Gles gl;
    if (!gl.open(64, 64)) return {};
    gfx_init();
    GlCaps caps = {};
    vtvideo_egl_caps(&caps);
    ViewportRect vp = {0, 0, 64, 64};
    gfx_default_state(caps.fbo, 1, &vp);
    render_state = RenderState{};
    Demo* demo = demo_create();

    QuadArrays quad;
    uint16_t model = 0;
    add_quad_mesh(demo, &quad, &model);

    uint16_t material = pool_add(demo->materials);
    Material* mat = pool_item<Material>(material, demo->materials);
    std::memset(mat, 0, sizeof *mat);
    mat->red.f = mat->green.f = mat->blue.f = 0.25f;
    mat->alpha.f = 1.0f;
    mat->blend_function = BLEND_ADDITIVE;
    mat->linewidth.f = 1.0f;
    glsl_generate(mat, demo->lights, demo->vttextures);
    glsl_compile(mat, GLSL_GENERATED);

    uint16_t scene_slot = pool_add(demo->scenes);
    Scene* scene = pool_item<Scene>(scene_slot, demo->scenes);
    std::memset(scene, 0, sizeof *scene);
    scene->objects = pool8_create(sizeof(SceneObject));
    SceneObject* o = static_cast<SceneObject*>(pool8_get(pool8_add(scene->objects), scene->objects));
    std::memset(o, 0, sizeof *o);
    o->type = OBJECT_MODEL;
    o->object = model;
    o->material = material;
    o->values[0].f = o->values[1].f = 0.5f;
    o->values[6].f = o->values[7].f = o->values[8].f = 1.0f;

    std::vector<uint8_t> grey(64 * 64 * 3, 40);
    uint16_t bitmap_slot = 0;
    Bitmap* b = vt_test_add_target(demo->bitmaps, 64, 64, grey.data(), &bitmap_slot);

    for (uint32_t track = 0; track < 2; ++track) {
        HandlePool8* clips = demo->timeline->clips[track];
        uint8_t s = pool8_add(clips);
        Clip* c = static_cast<Clip*>(pool8_get(s, clips));
        std::memset(c, 0, sizeof *c);
        c->id = scene_slot;
        c->length = 200;
        c->type = track == 0 ? TARGET_BITMAP : TARGET_SCREEN;
        c->rtex = track == 0 ? bitmap_slot : 0;
        c->projection = PROJECTION_ORTHOGRAPHIC;
        c->camera[7].f = 100.0f;
        c->camera[8].f = 1.0f;
        demo_place_clip(0, 200, static_cast<uint32_t>(s - 1), track, demo->timeline);
    }

    glClearColor(20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (warm_up) render_warm_up(demo, 0, 64, 64, &vp, &caps, 1);
    std::vector<uint8_t> frames[2];
    for (std::vector<uint8_t>& px : frames) {
        EXPECT_EQ(render_frame(demo, 10, 64, 64, &vp, &caps, 1), 2u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<uint8_t> rgba(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < rgba.size(); i += 4) px.insert(px.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        // The target read back through a framebuffer of its own: the window
        // stays as the frame left it.
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b->texture, 0);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        std::vector<uint8_t> texels;
        for (size_t i = 0; i < rgba.size(); i += 4) texels.insert(texels.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        px.insert(px.end(), texels.begin(), texels.end());
    }
    *second = frames[1];

    glsl_free_program(mat->generated);
    std::free(mat->generated);
    glDeleteTextures(1, &b->texture);
    if (b->depth_buffer) glDeleteRenderbuffers(1, &b->depth_buffer);
    demo_destroy(demo);
    gfx_shutdown();
    return frames[0];
}

}  // namespace

// The warm-up frame leaves no trace on this API either: the window and the
// target that the first frame adds onto are as they would be without it.
TEST(Gles2Render, WarmUpFrameLeavesNoTrace) {
    std::vector<uint8_t> second, warm_second;
    std::vector<uint8_t> without = first_frame(false, &second);
    ASSERT_EQ(without.size(), 2u * 64 * 64 * 3);
    EXPECT_NE(without, second);  // a frame drawn before would show
    EXPECT_NEAR(without[(32 * 64 + 32) * 3], 20 + 64, 2);
    EXPECT_NEAR(without[64 * 64 * 3 + (32 * 64 + 32) * 3], 40 + 64, 2);
    EXPECT_EQ(first_frame(true, &warm_second), without);
    EXPECT_EQ(warm_second, second);
}
