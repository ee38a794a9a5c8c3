// Frame renderer test helpers: demos built record by record, clips placed
// back to back as the track reader places them, GL render targets.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/demo.h"
#include "vt_records.h"
#include "vtgl.h"

struct FrameDemo {
    Demo* demo = demo_create();
    uint64_t track_sum[TIMELINE_TRACKS] = {};

    FrameDemo() = default;
    FrameDemo(const FrameDemo&) = delete;
    FrameDemo& operator=(const FrameDemo&) = delete;
    ~FrameDemo() {
        for (uint32_t p = 1; p <= demo->bitmaps->count; ++p) {
            Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
            std::free(b->pixels);
            if (b->texture) glDeleteTextures(1, &b->texture);
            if (b->depth_buffer) glDeleteRenderbuffersEXT(1, &b->depth_buffer);
        }
        for (uint32_t p = 1; p <= demo->cubemaps->count; ++p) {
            Cubemap* c = pool_item_at<Cubemap>(p, demo->cubemaps);
            if (c->texture) glDeleteTextures(1, &c->texture);
            if (c->depth_buffer) glDeleteRenderbuffersEXT(1, &c->depth_buffer);
        }
        demo_destroy(demo);
    }

    // A clip after the track's last one; a perspective camera at the origin.
    Clip* add_clip(uint32_t track, uint32_t space_before, uint32_t length, uint16_t id, uint8_t type = 0,
                   uint16_t rtex = 0, uint16_t clearcolor = 0, uint8_t bits = CLIP_CLEAR_COLOR | CLIP_CLEAR_Z) {
        HandlePool8* clips = demo->timeline->clips[track];
        uint8_t s = pool8_add(clips);
        Clip* c = static_cast<Clip*>(pool8_get(s, clips));
        std::memset(c, 0, sizeof(*c));
        c->id = id;
        c->space_before = space_before;
        c->length = length;
        c->type = type;
        c->rtex = rtex;
        c->clearcolor = clearcolor;
        c->clip_bits = bits;
        c->camera[6].f = 60.0f;
        c->camera[7].f = 100.0f;
        c->camera[8].f = 1.0f;
        uint64_t end = track_sum[track] + space_before + length;
        demo_place_clip(static_cast<uint32_t>(track_sum[track]), static_cast<uint32_t>(end),
                        static_cast<uint32_t>(s - 1), track, demo->timeline);
        track_sum[track] = end;
        return c;
    }

    // A Light whose diffuse colour is (r, g, b).
    uint16_t add_light(float r, float g, float b) {
        Light* l = nullptr;
        uint16_t slot = vt_test_add<Light>(demo->lights, &l);
        l->values[3].f = r;
        l->values[4].f = g;
        l->values[5].f = b;
        return slot;
    }

    // A Variable of value slope * t + intercept.
    uint16_t add_linear(float slope, float intercept) {
        Variable* v = nullptr;
        uint16_t slot = vt_test_add<Variable>(demo->variables, &v);
        v->segment_count = 1;
        v->segment_type[0] = 1;  // linear
        v->segment_length[0] = 1000000;
        v->segment_params[0][0] = slope;
        v->segment_params[0][1] = intercept;
        v->cache_time = -1;
        return slot;
    }

    uint16_t add_scene() {
        Scene* s = nullptr;
        uint16_t slot = vt_test_add<Scene>(demo->scenes, &s);
        s->objects = pool8_create(sizeof(SceneObject));
        return slot;
    }

    // A Bitmap with an RGB texture of the given size (filter as given).
    uint16_t add_bitmap(int w, int h, uint8_t filter = 1) {
        uint16_t slot = 0;
        vt_test_add_target(demo->bitmaps, w, h, nullptr, &slot, filter);
        return slot;
    }

    uint16_t add_cubemap(int size) {
        Cubemap* c = nullptr;
        uint16_t slot = vt_test_add<Cubemap>(demo->cubemaps, &c);
        c->width = size;
        c->height = size;
        c->components = 3;
        c->texture_filter = 1;
        glGenTextures(1, &c->texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, c->texture);
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         nullptr);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return slot;
    }

    // A Bitmap or Cubemap as the loader leaves one whose image failed: a
    // texture name without storage, size 0.
    uint16_t add_bitmap_without_image() {
        Bitmap* b = nullptr;
        uint16_t slot = vt_test_add<Bitmap>(demo->bitmaps, &b);
        glGenTextures(1, &b->texture);
        return slot;
    }
    uint16_t add_cubemap_without_image() {
        Cubemap* c = nullptr;
        uint16_t slot = vt_test_add<Cubemap>(demo->cubemaps, &c);
        glGenTextures(1, &c->texture);
        return slot;
    }

    Bitmap* bitmap(uint16_t slot) const { return pool_item<Bitmap>(slot, demo->bitmaps); }
    Cubemap* cubemap(uint16_t slot) const { return pool_item<Cubemap>(slot, demo->cubemaps); }
};

// Level 0 of a 2D texture (or cube face) as RGB bytes.
inline std::vector<uint8_t> ff_texture_rgb(GLenum binding_target, GLenum image_target, GLuint texture, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    glBindTexture(binding_target, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(image_target, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// True when every pixel is within 2 of (r, g, b).
inline bool ff_all_near(const std::vector<uint8_t>& rgb, int r, int g, int b) {
    if (rgb.empty()) return false;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs(rgb[i] - r) > 2 || std::abs(rgb[i + 1] - g) > 2 || std::abs(rgb[i + 2] - b) > 2) return false;
    return true;
}
