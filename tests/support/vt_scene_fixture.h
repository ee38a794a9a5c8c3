// Scene drawing tests: a hidden GL window with an orthographic view of the
// square -2..2 (16 pixels per unit on 64 x 64, y up, the origin at pixel
// 32), a Demo whose pools are filled by hand, and render_draw_scene called
// on its one Scene.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "database/demo.h"
#include "render/gfx.h"
#include "render/gl_check.h"
#include "render/glsl.h"
#include "render/mat.h"
#include "render/material.h"
#include "render/render.h"
#include "vtgl.h"
#include "vt_records.h"
#include "vt_test.h"

// The arrays a filled Mesh points into.
struct SceneMeshData {
    std::vector<float> positions, uv, normals;
    std::vector<uint16_t> indices;
};

// One test's window, Demo and extra GL names. open must succeed before any other method is used;
// the destructor releases everything it made.
struct SceneRig {
    VtGl gl = {};
    Demo* demo = nullptr;
    GlCaps caps = {};
    uint8_t use_glsl = 1;
    uint16_t scene_slot = 0;
    std::deque<SceneMeshData> data;
    std::vector<GLuint> textures, buffers;

    SceneRig() = default;
    // Copying is deleted because the destructor frees the demo and GL names, so a copy would free
    // them twice.
    SceneRig(const SceneRig&) = delete;
    SceneRig& operator=(const SceneRig&) = delete;

    // Returns false when no window opens, leaving demo null so the destructor only closes GL.
    bool open(uint8_t glsl, int size = 64) {
        if (!vt_test_gl_open(&gl, size, size)) return false;
        use_glsl = glsl;
        caps = vt_test_full_caps();
        demo = demo_create();
        gfx_init();
        ViewportRect vp = {0, 0, static_cast<uint16_t>(size), static_cast<uint16_t>(size)};
        gfx_default_state(0, use_glsl, &vp);
        set_view(0, 0, 0);
        Scene* s = nullptr;
        // The rig's single Scene, whose object pool is made here for add_object.
        scene_slot = vt_test_add<Scene>(demo->scenes, &s);
        s->objects = pool8_create(sizeof(SceneObject));
        return true;
    }

    ~SceneRig() {
        // When open failed or was never called, only the GL context, if any, is closed.
        if (!demo) {
            if (gl.context) vt_test_gl_close(&gl);
            return;
        }
        // The GL names freed below belong to this context, so it is made current first.
        SDL_GL_MakeCurrent(gl.window, gl.context);
        // Pool records are visited from 1 to count; each Material's custom and generated programs
        // and its multipass plan are freed before demo_destroy.
        for (uint32_t p = 1; p <= demo->materials->count; ++p) {
            Material* m = pool_item_at<Material>(p, demo->materials);
            glsl_free_program(&m->custom);
            if (m->generated) {
                glsl_free_program(m->generated);
                std::free(m->generated);
            }
            material_free_multipass(m);
        }
        // Only line_indices and centroid are freed; positions and the other arrays belong to data.
        for (uint32_t p = 1; p <= demo->models->count; ++p) free_mesh(pool_item_at<Mesh>(p, demo->models));
        for (uint32_t p = 1; p <= demo->genmeshes->count; ++p)
            free_mesh(&pool_item_at<Genmesh>(p, demo->genmeshes)->mesh);
        // These are the names made by add_texture and upload.
        if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        demo_destroy(demo);
        // The order matters: demo first, then gfx_shutdown, then the context last.
        gfx_shutdown();
        vt_test_gl_close(&gl);
    }

    // Nulling the pointers makes a second call free nothing twice.
    static void free_mesh(Mesh* m) {
        std::free(m->line_indices);
        std::free(m->centroid);
        m->line_indices = nullptr;
        m->centroid = nullptr;
    }

    Scene* scene() const { return pool_item<Scene>(scene_slot, demo->scenes); }

    // The view as the frame renderer builds it for a camera at the origin
    // turned by the three angles; the orthographic projection of -2..2.
    void set_view(float yaw, float roll, float pitch) {
        // Only the fixed path loads the projection with mat_load_fixed.
        mat_reset();
        mat_ortho(-2.0f, 2.0f, -2.0f, 2.0f, -10.0f, 10.0f);
        if (!use_glsl) mat_load_fixed(MAT_PROJECTION);
        // The view restarts at identity and turns by roll, then pitch, then yaw; the angles are
        // kept for draw to pass to render_draw_scene.
        std::memcpy(mat_view, mat_identity, sizeof mat_view);
        mat_rotate_z(roll, MAT_VIEW);
        mat_rotate_x(pitch, MAT_VIEW);
        mat_rotate_y(yaw, MAT_VIEW);
        view_yaw = yaw;
        view_roll = roll;
        view_pitch = pitch;
    }
    float view_yaw = 0, view_roll = 0, view_pitch = 0;

    // A square of side 2h centred on the origin in the plane z = 0, facing
    // +z, texture coordinates 0..1; with buffers when vbo is set.
    void fill_quad(Mesh* m, float h, bool with_uv, bool vbo) {
        // The deque's emplace_back never moves earlier elements, so Meshes filled before keep
        // valid pointers.
        data.emplace_back();
        SceneMeshData& d = data.back();
        // With h = 0.5 the square spans 1 unit, i.e. 16 pixels from 24 to 40 in the middle of a 64
        // × 64 window.
        d.positions = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
        d.uv = {0, 0, 1, 0, 1, 1, 0, 1};
        d.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        // Both triangles wind counter-clockwise seen from +z, e.g. (−h,−h), (h,−h), (h,h).
        d.indices = {0, 1, 2, 0, 2, 3};
        // Zeroing leaves the buffer names at 0 unless upload runs, and without uv leaves uv1 null
        // with uv_sets 0.
        std::memset(m, 0, sizeof(*m));
        m->vertex_count = 4;
        m->index_count = 6;
        m->positions = d.positions.data();
        m->normals = d.normals.data();
        m->indices = d.indices.data();
        if (with_uv) {
            m->uv1 = d.uv.data();
            m->uv_sets = 1;
        }
        if (vbo) upload(m);
    }

    // Each array gets its own static buffer, sized at 12 bytes per vertex for 3 floats, 8 for 2
    // floats and 2 per 16-bit index.
    void upload(Mesh* m) {
        auto buffer = [&](GLenum target, size_t bytes, const void* p) {
            GLuint name = 0;
            glGenBuffers(1, &name);
            glBindBuffer(target, name);
            glBufferData(target, static_cast<GLsizeiptr>(bytes), p, GL_STATIC_DRAW);
            buffers.push_back(name);
            return name;
        };
        m->vbo_positions = buffer(GL_ARRAY_BUFFER, 12u * m->vertex_count, m->positions);
        m->vbo_uv1 = buffer(GL_ARRAY_BUFFER, 8u * m->vertex_count, m->uv1 ? m->uv1 : m->normals);
        m->vbo_normals = buffer(GL_ARRAY_BUFFER, 12u * m->vertex_count, m->normals);
        m->vbo_indices = buffer(GL_ELEMENT_ARRAY_BUFFER, 2u * m->index_count, m->indices);
        // Unbinding after upload means later draws don't pick these buffers up by accident.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    // A model quad, uploaded to buffers by default.
    uint16_t add_quad(float h = 0.5f, bool vbo = true) {
        Mesh* m = nullptr;
        uint16_t slot = vt_test_add<Mesh>(demo->models, &m);
        fill_quad(m, h, true, vbo);
        return slot;
    }
    Mesh* model(uint16_t slot) const { return pool_item<Mesh>(slot, demo->models); }

    // A Genmesh quad, which is never uploaded.
    uint16_t add_genmesh(float h = 0.5f, bool with_uv = true) {
        Genmesh* g = nullptr;
        uint16_t slot = vt_test_add<Genmesh>(demo->genmeshes, &g);
        g->type = 200;  // no generator: the mesh stays as filled here
        fill_quad(&g->mesh, h, with_uv, false);
        return slot;
    }

    // A 1 x 1 texture of the colour as a VTTexture slot.
    uint16_t add_texture(uint8_t r, uint8_t g, uint8_t b) {
        // A nearest-filtered 1 × 1 RGBA texture is wrapped in a Bitmap, and a VTTexture of type
        // VTTEX_BITMAP points at that Bitmap's slot; the VTTexture slot is what add_material's
        // texture takes.
        GLuint name = 0;
        glGenTextures(1, &name);
        textures.push_back(name);
        glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t px[4] = {r, g, b, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        Bitmap* bm = nullptr;
        uint16_t bitmap = vt_test_add<Bitmap>(demo->bitmaps, &bm);
        bm->width = bm->height = 1;
        bm->components = 4;
        bm->texture = name;
        VTTexture* vt = nullptr;
        uint16_t slot = vt_test_add<VTTexture>(demo->vttextures, &vt);
        vt->type = VTTEX_BITMAP;
        vt->id = bitmap;
        return slot;
    }
    // The Bitmap slot behind a VTTexture slot.
    int32_t bitmap_of(uint16_t vttexture) const { return pool_item<VTTexture>(vttexture, demo->vttextures)->id; }

    // An opaque unlit Material of the colour, not yet built.
    Material* new_material(float r, float g, float b, uint16_t* slot_out = nullptr) {
        // Only colour, alpha, opaque blending, depth test and a line width of 1 are set; all other
        // fields stay zero from vt_test_add.
        Material* m = nullptr;
        uint16_t slot = vt_test_add<Material>(demo->materials, &m);
        m->red.f = r;
        m->green.f = g;
        m->blue.f = b;
        m->alpha.f = 1.0f;
        m->blend_function = BLEND_OPAQUE;
        m->depth_test = 1;
        m->linewidth.f = 1.0f;
        if (slot_out) *slot_out = slot;
        return m;
    }
    // Makes the Material's program (GLSL path) or pass plan (fixed path).
    void build(Material* m, const GlCaps* plan_caps = nullptr) {
        // On GLSL the program is generated and compiled only when glsl_find_shared finds no other
        // Material to share it with; the fixed path plans passes for plan_caps, or the rig's caps
        // when none is given.
        if (use_glsl) {
            glsl_generate(m, demo->lights, demo->vttextures);
            m->generated->shared_from = glsl_find_shared(demo->materials, m);
            if (!m->generated->shared_from) glsl_compile(m, GLSL_GENERATED);
        } else {
            material_setup_multipass(m, plan_caps ? plan_caps : &caps);
        }
    }
    // A Material built at once, with texture (a VTTexture slot) as its first texture.
    uint16_t add_material(float r, float g, float b, uint16_t texture = 0) {
        uint16_t slot = 0;
        Material* m = new_material(r, g, b, &slot);
        m->texture1 = texture;
        build(m);
        return slot;
    }
    Material* material(uint16_t slot) const { return pool_item<Material>(slot, demo->materials); }

    // A Variable of value c at every time.
    uint16_t add_constant(float c) {
        // The single segment lasts 1000000 and carries c as its first parameter.
        Variable* v = nullptr;
        uint16_t slot = vt_test_add<Variable>(demo->variables, &v);
        v->segment_count = 1;
        v->segment_length[0] = 1000000;
        v->segment_params[0][0] = c;
        v->cache_time = -1;
        return slot;
    }

    // A scene object at (x, y, z) with unit scale, after the others.
    SceneObject* add_object(uint8_t type, uint16_t object, uint16_t material, float x = 0, float y = 0, float z = 0) {
        // values 0 to 2 hold the position and 6 to 8 the scale, set to 1; values 3 to 5 stay zero.
        HandlePool8* objects = scene()->objects;
        uint8_t slot = pool8_add(objects);
        SceneObject* o = static_cast<SceneObject*>(pool8_get(slot, objects));
        EXPECT_NE(o, nullptr);
        std::memset(o, 0, sizeof(*o));
        o->type = type;
        o->object = object;
        o->material = material;
        o->values[0].f = x;
        o->values[1].f = y;
        o->values[2].f = z;
        o->values[6].f = o->values[7].f = o->values[8].f = 1.0f;
        return o;
    }

    // With clear false the scene is drawn over the last frame. glFinish runs before the GL error
    // check labelled for the report.
    void draw(uint32_t time = 0, const GlCaps* with = nullptr, bool clear = true) {
        if (clear) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        render_draw_scene(scene(), demo, time, view_yaw, view_roll, view_pitch, with ? with : &caps, use_glsl);
        glFinish();
        RENDER_GL_CHECK("a test's scene draw");
    }

    // The whole window as RGB bytes.
    std::vector<uint8_t> frame() const { return vt_test_read_rgb(0, 0, gl.width, gl.height); }
    // The pixel whose centre is at (x, y) pixels from the bottom left.
    std::vector<uint8_t> pixel(int x, int y) const { return vt_test_read_rgb(x, y, 1, 1); }
    // The pixel at scene point (x, y) of the orthographic view.
    std::vector<uint8_t> at(float x, float y) const {
        // Maps −2..2 onto the window: on 64 pixels, x = 0 gives pixel 32 and x = −0.5 gives pixel
        // 24.
        return pixel(static_cast<int>((x + 2.0f) * gl.width / 4.0f), static_cast<int>((y + 2.0f) * gl.height / 4.0f));
    }
};

// Pixel within 2 of (r, g, b).
inline ::testing::AssertionResult rgb_near(const std::vector<uint8_t>& px, int r, int g, int b) {
    // A pixel with fewer than 3 bytes always fails; each channel allows a difference of 2.
    if (px.size() >= 3 && std::abs(px[0] - r) <= 2 && std::abs(px[1] - g) <= 2 && std::abs(px[2] - b) <= 2)
        return ::testing::AssertionSuccess();
    // Missing channels are printed as −1.
    return ::testing::AssertionFailure() << "pixel (" << (px.size() > 0 ? int(px[0]) : -1) << ", "
                                         << (px.size() > 1 ? int(px[1]) : -1) << ", "
                                         << (px.size() > 2 ? int(px[2]) : -1) << "), want (" << r << ", " << g << ", "
                                         << b << ")";
}
