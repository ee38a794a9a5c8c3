// The frame renderer: the active clip of each of the 24 tracks, its camera,
// clear colour and render target (window, Bitmap, half-window Bitmap, cube
// faces, six views), projection and view, and the scene drawing per view.
#include <cstdlib>
#include <cstring>

#include "database/budget.h"
#include "render/mat.h"
#include "runtime/base/log.h"
#include "render/render.h"
#include "render/render_frame.h"
#include "render/gl_check.h"
#include "database/variable.h"
#include "vtgl.h"

RenderState render_state = {};

namespace {

struct ViewAngles {
    float x, y, z;
};

const uint32_t kCubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};
const ViewAngles kCubeAngles[6] = {
    {0.0f, 270.0f, 180.0f},  {0.0f, 90.0f, 180.0f},  {270.0f, 180.0f, 180.0f},
    {90.0f, 180.0f, 180.0f}, {0.0f, 180.0f, 180.0f}, {180.0f, 180.0f, 0.0f},
};
// Six views: cell column, row and angles.
const uint8_t kSixCells[6][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
const ViewAngles kSixAngles[6] = {
    {0.0f, 0.0f, 180.0f},    {0.0f, 180.0f, 180.0f}, {270.0f, 270.0f, 180.0f},
    {90.0f, 270.0f, 180.0f}, {0.0f, 270.0f, 180.0f}, {180.0f, 270.0f, 0.0f},
};

bool warming_up() { return (render_state.flags & RENDER_WARM_UP) != 0; }

// Targets are drawn without the window's scissor box, but in the warm-up
// frame, whose empty box keeps every pixel.
void scissor_off_for_target() {
    if (!warming_up()) glDisable(GL_SCISSOR_TEST);
}

// Render targets of any size where the API and the driver allow it.
uint8_t target_npot(const GlCaps* caps) { return vtgl_npot_targets ? caps->npot : 0; }

uint32_t side(int32_t size) { return size > 0 ? static_cast<uint32_t>(size) : 0u; }

// A mipmapped target texture becomes linear: only level 0 is drawn into.
void bind_target_texture(Bitmap* bitmap) {
    glBindTexture(GL_TEXTURE_2D, bitmap->texture);
    if (bitmap->texture_filter == 2) {
        bitmap->texture_filter = 1;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
}

// Copy path: the picture drawn in the window's lower-left corner goes into
// the current Bitmap's texture.
void leave_bitmap(const HandlePool* bitmaps) {
    Bitmap* p = pool_item<Bitmap>(render_state.current_bitmap, bitmaps);
    if (!p) return;
    bind_target_texture(p);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, p->width, p->height);
}

// The warm-up frame clears nothing.
void clear_buffers(uint8_t clip_bits) {
    if (warming_up()) return;
    if (clip_bits & CLIP_CLEAR_COLOR) glClear(GL_COLOR_BUFFER_BIT);
    if (clip_bits & CLIP_CLEAR_Z) glClear(GL_DEPTH_BUFFER_BIT);
}

float camera_value(const Clip* clip, int k, bool dynamic, const HandlePool* variables, uint32_t clip_time) {
    return variable_value(clip->camera[k], dynamic, variables, clip_time);
}

void set_clear_color(const Clip* clip, const HandlePool* lights, const HandlePool* variables, uint32_t clip_time) {
    const Light* light = clip->clearcolor ? pool_item<Light>(clip->clearcolor, lights) : nullptr;
    if (!light) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = variable_value(light->values[3 + i], (light->dynamic_mask >> (3 + i)) & 1, variables, clip_time);
    glClearColor(c[0], c[1], c[2], 1.0f);
}

void log_target_over_budget(const Bitmap* b) {
    if (b->filename[0])
        log_printf("Bitmap %s: over the memory budget, no render target.", b->filename);
    else
        log_printf("Bitmap: over the memory budget, no render target.");
}

// render_resize_target within the demo's budget: the target's texture and
// depth buffer are counted in place of the old ones. False (nothing
// changed) when they do not fit.
bool resize_target_within(uint32_t w, uint32_t h, Bitmap* b, Budget* budget) {
    const uint64_t depth = (render_state.flags & RENDER_FBO) ? static_cast<uint64_t>(w) * h * 4 : 0;
    const uint64_t bytes = budget_texture_bytes(w, h, false) + depth;
    if (!budget_resize(budget, &b->counted, bytes)) {
        log_target_over_budget(b);
        return false;
    }
    render_resize_target(w, h, b);
    return true;
}

// Step 3 of an active clip for types 1, 2 and 5: the clip's Bitmap becomes
// the target. A slot naming no Bitmap selects nothing; a target over the
// budget is not made and the clip draws nothing (false).
bool select_bitmap(const Clip* clip, Demo* demo, const GlCaps* caps) {
    uint8_t fbo = render_state.flags & RENDER_FBO;
    if ((render_state.flags & RENDER_IN_BITMAP) && !fbo) leave_bitmap(demo->bitmaps);
    Bitmap* b = clip->rtex ? pool_item<Bitmap>(clip->rtex, demo->bitmaps) : nullptr;
    if (!b) return true;
    // A mipmapped texture made a target moves to other storage in the
    // driver, which its next sampling shows: the warm-up frame leaves it be.
    if (warming_up() && b->texture_filter == 2) return false;
    if (clip->type == TARGET_HALF_BITMAP) {
        uint32_t w = render_state.half_width, h = render_state.half_height;
        if (!target_npot(caps)) {
            w = mat_pot_size(w, 256);
            h = mat_pot_size(h, 256);
        }
        if ((side(b->width) != w || side(b->height) != h) && !resize_target_within(w, h, b, demo->budget)) return false;
    }
    if (fbo) {
        if (b->depth_buffer == 0) {
            const uint64_t depth = static_cast<uint64_t>(side(b->width)) * side(b->height) * 4;
            if (!budget_take(demo->budget, depth)) {
                log_target_over_budget(b);
                return false;
            }
            b->counted += depth;
            fbo_depth_buffer(&b->depth_buffer, b->width, b->height);
        }
        bind_target_texture(b);
        fbo_attach(b->texture, b->depth_buffer, GL_TEXTURE_2D);
    } else if (b->width > render_state.width || b->height > render_state.height) {
        uint32_t w = render_state.width, h = render_state.height;
        if (!target_npot(caps)) {
            w = mat_pot_size(w, 256);
            h = mat_pot_size(h, 256);
        }
        if (!resize_target_within(w, h, b, demo->budget)) return false;
    }
    glViewport(0, 0, b->width, b->height);
    scissor_off_for_target();
    render_state.flags |= RENDER_IN_BITMAP;
    render_state.current_bitmap = clip->rtex;
    return true;
}

// One active clip; true when it drew its scene.
bool draw_clip(const Clip* clip, uint32_t clip_time, Demo* demo, const ViewportRect* viewport, const GlCaps* caps,
               uint8_t use_glsl) {
    const HandlePool* variables = demo->variables;
    uint8_t fbo = render_state.flags & RENDER_FBO;

    // A cube-map clip without its Cubemap, and six views with no Bitmap to
    // lay them out in, have no size: they draw nothing and keep the target.
    // So does a clip whose Bitmap or Cubemap loaded without an image: its
    // texture has no storage to attach or copy into (a half-window Bitmap
    // is given storage when it is sized).
    Cubemap* cube = nullptr;
    if (clip->type == TARGET_CUBEMAP) {
        cube = clip->rtex ? pool_item<Cubemap>(clip->rtex, demo->cubemaps) : nullptr;
        if (!cube || cube->width <= 0 || cube->height <= 0) return false;
    }
    if (clip->type == TARGET_BITMAP || clip->type == TARGET_SIX_VIEWS) {
        const Bitmap* own = clip->rtex ? pool_item<Bitmap>(clip->rtex, demo->bitmaps) : nullptr;
        if (own && (own->width <= 0 || own->height <= 0)) return false;
        if (clip->type == TARGET_SIX_VIEWS && !own && !pool_item<Bitmap>(render_state.current_bitmap, demo->bitmaps))
            return false;
    }

    float cam[9] = {};
    for (int k = 0; k < 6; ++k)
        cam[k] = camera_value(clip, k, (clip->dynamic_mask & (0x80 >> k)) != 0, variables, clip_time);
    cam[7] = camera_value(clip, 7, (clip->dynamic_mask & 0x02) != 0, variables, clip_time);
    if (clip->clip_bits & CLIP_FREE_MOVE) {
        for (int k = 0; k < 5; ++k) cam[k] = cam[k] + demo->free_move[k];
    }

    set_clear_color(clip, demo->lights, variables, clip_time);

    bool reenable_scissor = false;
    switch (clip->type) {
        case TARGET_SCREEN:
            if (render_state.flags & RENDER_IN_BITMAP) {
                if (fbo)
                    fbo_unbind();
                else
                    leave_bitmap(demo->bitmaps);
                glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
                render_state.flags &= static_cast<uint8_t>(~RENDER_IN_BITMAP);
                render_state.current_bitmap = 0;
                reenable_scissor = true;
            }
            break;
        case TARGET_BITMAP:
        case TARGET_HALF_BITMAP:
        case TARGET_SIX_VIEWS:
            if (!select_bitmap(clip, demo, caps)) return false;
            break;
        default: break;
    }

    if (clip->projection == PROJECTION_ORTHOGRAPHIC) {
        mat_ortho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    } else {
        float fov = clip->projection >= PROJECTION_PERSPECTIVE_DYNAMIC
                        ? variable_evaluate_slot(variables, clip->camera[6].slot, clip_time)
                        : clip->camera[6].f;
        float aspect = camera_value(clip, 8, (clip->dynamic_mask & 0x01) != 0, variables, clip_time);
        mat_perspective(fov, aspect, 0.1f, cam[7]);
    }
    if (!use_glsl) mat_load_fixed(MAT_PROJECTION);

    int views = (clip->type == TARGET_CUBEMAP || clip->type == TARGET_SIX_VIEWS) ? 6 : 1;

    if (cube) {
        glViewport(0, 0, cube->width, cube->height);
        scissor_off_for_target();
        if (fbo && cube->depth_buffer == 0) fbo_depth_buffer(&cube->depth_buffer, cube->width, cube->height);
    }

    clear_buffers(clip->clip_bits);
    if (reenable_scissor) glEnable(GL_SCISSOR_TEST);

    Scene* scene = clip->id ? pool_item<Scene>(clip->id, demo->scenes) : nullptr;
    bool drew = false;
    for (int k = 0; k < views; ++k) {
        ViewAngles a = {cam[3], cam[4], cam[5]};
        if (cube) {
            if (fbo) {
                fbo_attach(cube->texture, cube->depth_buffer, kCubeFaces[k]);
            } else if (k >= 1) {
                glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
                glCopyTexSubImage2D(kCubeFaces[k - 1], 0, 0, 0, 0, 0, cube->width, cube->height);
            }
            a = kCubeAngles[k];
            clear_buffers(clip->clip_bits);
        } else if (clip->type == TARGET_SIX_VIEWS) {
            const Bitmap* p = pool_item<Bitmap>(render_state.current_bitmap, demo->bitmaps);
            uint32_t cw = mat_pot_size(side(p->width) / 3, 256);
            uint32_t ch = mat_pot_size(side(p->height) / 2, 256);
            glViewport(static_cast<GLint>(kSixCells[k][0] * cw), static_cast<GLint>(kSixCells[k][1] * ch),
                       static_cast<GLsizei>(cw), static_cast<GLsizei>(ch));
            a = kSixAngles[k];
        }
        std::memcpy(mat_view, mat_identity, sizeof(mat_view));
        mat_rotate_z(a.z, MAT_VIEW);
        mat_rotate_x(a.x, MAT_VIEW);
        mat_rotate_y(a.y, MAT_VIEW);
        mat_translate_view(-cam[0], -cam[1], -cam[2]);
        if (scene) {
            render_draw_scene(scene, demo, clip_time, a.y, a.z, a.x, caps, use_glsl);
            drew = true;
        }
    }

    if (cube) {
        if (fbo) {
            fbo_unbind();
        } else {
            glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
            glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 0, 0, 0, 0, cube->width, cube->height);
        }
        glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
        glEnable(GL_SCISSOR_TEST);
    }
    return drew;
}

}  // namespace

Clip* render_active_clip(const Timeline* timeline, uint32_t track, uint32_t time, uint32_t* clip_time) {
    if (!timeline || track >= TIMELINE_TRACKS) return nullptr;
    const HandlePool8* clips = timeline->clips[track];
    if (!clips) return nullptr;
    uint32_t sec = time / 100;
    uint32_t c = sec < TIMELINE_SECONDS ? timeline->second_index[track][sec] : 0;
    // Positions are 8-bit: c + 1 past 255 names no clip.
    for (;;) {
        const Clip* next = (c + 1) <= 0xFF ? pool8_item_at<Clip>(c + 1, clips) : nullptr;
        if (!next || time <= next->end_time) break;
        c = c + 1;
    }
    if (c >= clips->count) return nullptr;
    Clip* clip = pool8_item_at<Clip>(c + 1, clips);
    if (!clip) return nullptr;
    uint32_t prev_end = 0;
    if (c > 0) {
        const Clip* prev = pool8_item_at<Clip>(c, clips);
        prev_end = prev ? prev->end_time : 0;
    }
    uint64_t start = static_cast<uint64_t>(prev_end) + clip->space_before;
    if (time < start) return nullptr;
    uint32_t local = time - prev_end - clip->space_before;
    if (clip_time) *clip_time = local + clip->offset;
    return clip;
}

uint32_t render_frame(Demo* demo, uint32_t time, uint16_t width, uint16_t height, const ViewportRect* viewport,
                      const GlCaps* caps, uint8_t use_glsl) {
    if (!demo || !demo->timeline) return 0;
    Timeline* timeline = demo->timeline;
    if (!timeline->clips[0] || timeline->clips[0]->count == 0) return 0;
    GlCaps no_caps = {};
    if (!caps) caps = &no_caps;
    ViewportRect window = {0, 0, width, height};
    if (!viewport) viewport = &window;

    render_state.flags =
        static_cast<uint8_t>((render_state.flags & ~(RENDER_IN_BITMAP | RENDER_FBO)) | (caps->fbo & 1) << 1);
    render_state.width = width;
    render_state.height = height;
    render_state.half_width = static_cast<uint16_t>(width >> 1);
    render_state.half_height = static_cast<uint16_t>(height >> 1);
    render_state.use_glsl = use_glsl;
    render_state.current_bitmap = 0;

    uint32_t drawn = 0;
    for (uint32_t track = 0; track < TIMELINE_TRACKS; ++track) {
        uint32_t clip_time = 0;
        const Clip* clip = render_active_clip(timeline, track, time, &clip_time);
        if (clip && draw_clip(clip, clip_time, demo, viewport, caps, use_glsl)) drawn = drawn + 1;
        if (clip) RENDER_GL_CHECK("a clip");
    }

    // A Bitmap still current is left now, so that the next frame's window
    // clips draw on the window.
    if (render_state.flags & RENDER_IN_BITMAP) {
        if (render_state.flags & RENDER_FBO)
            fbo_unbind();
        else
            leave_bitmap(demo->bitmaps);
        glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
        glEnable(GL_SCISSOR_TEST);
        render_state.flags &= static_cast<uint8_t>(~RENDER_IN_BITMAP);
        render_state.current_bitmap = 0;
    }
    return drawn;
}

void render_resize_target(uint32_t width, uint32_t height, Bitmap* bitmap) {
    if (!bitmap) return;
    // The warm-up frame keeps the old texture and pixels: it puts them back.
    if (bitmap->texture && !warming_up()) {
        GLuint old = bitmap->texture;
        glDeleteTextures(1, &old);
    }
    // The texture gets empty storage; no pixels are kept for a target.
    if (!warming_up()) std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
    bitmap->width = static_cast<int32_t>(width);
    bitmap->height = static_cast<int32_t>(height);
    bitmap->components = 3;
    GLuint name = 0;
    glGenTextures(1, &name);
    bitmap->texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    bitmap->texture_filter = 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (render_state.flags & RENDER_FBO) fbo_depth_buffer(&bitmap->depth_buffer, bitmap->width, bitmap->height);
}
