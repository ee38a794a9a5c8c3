// The warm-up frame: one frame drawn where nothing shows, so that the GL
// driver prepares the frame's drawing states (it compiles them at their
// first draw) while the loading screen is up. An empty scissor box keeps
// every pixel of the window and of the render targets, clears are left out,
// Effect2D images and Genmesh meshes are not remade and logging is off; the
// rest of what a frame changes is saved before and put back after, so that
// the next frame draws exactly as if this one had never been drawn.
// The preparation of every clip (render_warm_up.h) draws the same way, one
// clip at a time, on a timeline and over a scene of its own.
#include <cstdlib>
#include <cstring>

#include "database/budget.h"
#include "render/gfx.h"
#include "render/gl_check.h"
#include "render/mat.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "render/render_warm_up.h"
#include "runtime/base/log.h"
#include "vtgl.h"

namespace {

enum { kUnits = 4, kMaxAttribs = 32, kProgramLocations = 32 };

// A GL name's 2D texture parameters that materials and targets change.
struct SavedTexture {
    GLuint name;
    GLint min_filter, mag_filter, wrap_s, wrap_t;
};

struct SavedAttrib {
    GLint enabled, size, type, normalized, stride, buffer;
    void* pointer;
    GLfloat current[4];
};

// The uniforms a frame sets on one program: their locations and values.
struct SavedProgram {
    GLuint program;
    GLint locations[kProgramLocations];
    uint8_t kinds[kProgramLocations];  // 16: 4x4 matrix, 9: 3x3 matrix, 4: vec4, 1: float
    GLfloat values[kProgramLocations][16];
    uint32_t count;
};

struct SavedMesh {
    uint16_t* line_indices;
    float* centroid;
};

struct SavedGl {
    uint8_t glsl;  // the GLSL path's state too (the fixed path's is kept by vtgl_push_fixed_state)
    GLboolean cull, depth, blend, scissor;
    GLint blend_equation_rgb, blend_equation_alpha, src_rgb, dst_rgb, src_alpha, dst_alpha;
    GLfloat line_width;
    GLint program, active_texture;
    GLint units;
    GLint bound_2d[kUnits], bound_cube[kUnits];
    GLint array_buffer, element_buffer;
    GLint viewport[4], scissor_box[4];
    GLfloat clear_color[4];
    GLint framebuffer, renderbuffer;
    GLint pack_alignment, unpack_alignment;
    GLint attrib_count;
    SavedAttrib attribs[kMaxAttribs];
};

// Everything put back after the warm-up frame.
struct WarmUpSave {
    SavedGl gl;
    RenderState state;
    float matrices[7][16];
    const float* texcoord_arrays[3];
    uint32_t texcoord_vbos[3];
    Budget budget;
    Bitmap* bitmaps;
    Cubemap* cubemaps;
    uint32_t* procedural_textures;
    float* variable_values;
    int32_t* variable_times;
    SavedMesh* models;
    SavedMesh* genmeshes;
    SavedTexture* textures;
    uint32_t texture_count;
    SavedProgram* programs;
    uint32_t program_count;
};

float* const kMatrices[7] = {mat_model,       mat_view,      mat_projection, mat_texture,
                             mat_manipulator, mat_modelview, mat_normal};
const size_t kMatrixBytes[7] = {64, 64, 64, 64, 64, 64, 36};

uint32_t count_of(const HandlePool* pool) { return pool ? pool->count : 0; }

void free_save(WarmUpSave* s) {
    std::free(s->bitmaps);
    std::free(s->cubemaps);
    std::free(s->procedural_textures);
    std::free(s->variable_values);
    std::free(s->variable_times);
    std::free(s->models);
    std::free(s->genmeshes);
    std::free(s->textures);
    std::free(s->programs);
}

template <class T>
T* alloc_array(uint32_t count) {
    return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

void save_gl(SavedGl* g, uint8_t glsl, int fixed_units) {
    g->glsl = glsl;
    g->cull = glIsEnabled(GL_CULL_FACE);
    g->depth = glIsEnabled(GL_DEPTH_TEST);
    g->blend = glIsEnabled(GL_BLEND);
    g->scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetFloatv(GL_LINE_WIDTH, &g->line_width);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &g->active_texture);
    GLint units = fixed_units;
    if (glsl) glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    g->units = units < kUnits ? units : kUnits;
    for (GLint u = 0; u < g->units; ++u) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &g->bound_2d[u]);
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &g->bound_cube[u]);
    }
    glActiveTexture(static_cast<GLenum>(g->active_texture));
    glGetIntegerv(GL_VIEWPORT, g->viewport);
    glGetIntegerv(GL_SCISSOR_BOX, g->scissor_box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, g->clear_color);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &g->framebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &g->renderbuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &g->pack_alignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &g->unpack_alignment);
    if (!glsl) return;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &g->blend_equation_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &g->blend_equation_alpha);
    glGetIntegerv(GL_BLEND_SRC_RGB, &g->src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &g->dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &g->src_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &g->dst_alpha);
    glGetIntegerv(GL_CURRENT_PROGRAM, &g->program);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &g->array_buffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &g->element_buffer);
    GLint attribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    g->attrib_count = attribs < kMaxAttribs ? attribs : kMaxAttribs;
    for (GLint i = 0; i < g->attrib_count; ++i) {
        SavedAttrib* a = &g->attribs[i];
        const GLuint index = static_cast<GLuint>(i);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a->enabled);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a->size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a->type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a->normalized);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a->stride);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a->buffer);
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a->pointer);
        if (i > 0 || vtgl_attrib0_has_current) glGetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, a->current);
    }
}

void set_enabled(GLenum cap, GLboolean on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// A name saved before the frame that is gone since (deleted, it lived on
// only while bound or current) is put back as none.
GLuint live_texture(GLint name) {
    return name && glIsTexture(static_cast<GLuint>(name)) ? static_cast<GLuint>(name) : 0;
}
GLuint live_buffer(GLint name) { return name && glIsBuffer(static_cast<GLuint>(name)) ? static_cast<GLuint>(name) : 0; }
GLuint live_program(GLint name) {
    return name && glIsProgram(static_cast<GLuint>(name)) ? static_cast<GLuint>(name) : 0;
}

void restore_gl(const SavedGl* g) {
    set_enabled(GL_CULL_FACE, g->cull);
    set_enabled(GL_DEPTH_TEST, g->depth);
    set_enabled(GL_BLEND, g->blend);
    set_enabled(GL_SCISSOR_TEST, g->scissor);
    glLineWidth(g->line_width);
    for (GLint u = 0; u < g->units; ++u) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, live_texture(g->bound_2d[u]));
        glBindTexture(GL_TEXTURE_CUBE_MAP, live_texture(g->bound_cube[u]));
    }
    glActiveTexture(static_cast<GLenum>(g->active_texture));
    glViewport(g->viewport[0], g->viewport[1], g->viewport[2], g->viewport[3]);
    glScissor(g->scissor_box[0], g->scissor_box[1], g->scissor_box[2], g->scissor_box[3]);
    glClearColor(g->clear_color[0], g->clear_color[1], g->clear_color[2], g->clear_color[3]);
    vtgl_bind_framebuffer(static_cast<GLuint>(g->framebuffer));
    vtgl_bind_renderbuffer(static_cast<GLuint>(g->renderbuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, g->pack_alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, g->unpack_alignment);
    if (!g->glsl) return;
    glBlendEquationSeparate(static_cast<GLenum>(g->blend_equation_rgb), static_cast<GLenum>(g->blend_equation_alpha));
    glBlendFuncSeparate(static_cast<GLenum>(g->src_rgb), static_cast<GLenum>(g->dst_rgb),
                        static_cast<GLenum>(g->src_alpha), static_cast<GLenum>(g->dst_alpha));
    for (GLint i = 0; i < g->attrib_count; ++i) {
        const SavedAttrib* a = &g->attribs[i];
        const GLuint index = static_cast<GLuint>(i);
        glBindBuffer(GL_ARRAY_BUFFER, live_buffer(a->buffer));
        glVertexAttribPointer(index, a->size, static_cast<GLenum>(a->type), a->normalized ? GL_TRUE : GL_FALSE,
                              a->stride, a->pointer);
        if (a->enabled)
            glEnableVertexAttribArray(index);
        else
            glDisableVertexAttribArray(index);
        if (i > 0 || vtgl_attrib0_has_current) glVertexAttrib4fv(index, a->current);
    }
    glBindBuffer(GL_ARRAY_BUFFER, live_buffer(g->array_buffer));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, live_buffer(g->element_buffer));
    glUseProgram(live_program(g->program));
}

// The 2D textures a frame may bind and change the parameters of: those of
// the demo, and those bound when it starts (a cube slot's wrap mode lands
// on the unit's bound 2D texture).
uint32_t collect_textures(const Demo* demo, const SavedGl* g, GLuint* names) {
    uint32_t n = 0;
    for (uint32_t p = 1; p <= count_of(demo->bitmaps); ++p) {
        const Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
        if (b) names[n++] = b->texture;
    }
    for (uint32_t p = 1; p <= count_of(demo->procedural_textures); ++p) {
        const ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        if (t) names[n++] = t->texture;
    }
    for (uint32_t p = 1; p <= count_of(demo->effect2ds); ++p) {
        const Effect2D* e = pool_item_at<Effect2D>(p, demo->effect2ds);
        if (e) names[n++] = e->texture;
    }
    for (GLint u = 0; u < g->units; ++u) names[n++] = static_cast<GLuint>(g->bound_2d[u]);
    return n;
}

void save_textures(WarmUpSave* s, const GLuint* names, uint32_t count) {
    s->texture_count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A name never bound is no texture yet: nothing to keep.
        if (names[i] == 0 || !glIsTexture(names[i])) continue;
        SavedTexture* t = &s->textures[s->texture_count++];
        t->name = names[i];
        glBindTexture(GL_TEXTURE_2D, t->name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &t->min_filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &t->mag_filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &t->wrap_s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t->wrap_t);
    }
}

void restore_textures(const WarmUpSave* s) {
    for (uint32_t i = 0; i < s->texture_count; ++i) {
        const SavedTexture* t = &s->textures[i];
        glBindTexture(GL_TEXTURE_2D, t->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->min_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->mag_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->wrap_s);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->wrap_t);
    }
}

void add_location(SavedProgram* p, GLint location, uint8_t kind) {
    if (location < 0 || p->count >= kProgramLocations) return;
    p->locations[p->count] = location;
    p->kinds[p->count] = kind;
    glGetUniformfv(p->program, location, p->values[p->count]);
    p->count++;
}

// The uniforms the frame sets on a linked program of the demo (a program
// two Materials share is kept twice, alike).
void save_program(WarmUpSave* s, const GlslProgram* g) {
    if (!g || !g->linked || !g->program) return;
    SavedProgram* p = &s->programs[s->program_count++];
    p->program = g->program;
    p->count = 0;
    add_location(p, g->modelmatrix_location, 16);
    add_location(p, g->viewmatrix_location, 16);
    add_location(p, g->projection_location, 16);
    add_location(p, g->modelview_location, 16);
    add_location(p, g->texture_matrix_location, 16);
    add_location(p, g->normal_matrix_location, 9);
    for (int32_t location : g->uniform_locations) add_location(p, location, 1);
    for (int32_t location : g->light_position_locations) add_location(p, location, 4);
}

// Put back with the calls that set them in a frame.
void restore_programs(const WarmUpSave* s) {
    for (uint32_t i = 0; i < s->program_count; ++i) {
        const SavedProgram* p = &s->programs[i];
        glUseProgram(p->program);
        for (uint32_t k = 0; k < p->count; ++k) {
            const GLfloat* v = p->values[k];
            switch (p->kinds[k]) {
                case 16: glUniformMatrix4fv(p->locations[k], 1, GL_FALSE, v); break;
                case 9: glUniformMatrix3fv(p->locations[k], 1, GL_FALSE, v); break;
                case 4: glUniform4f(p->locations[k], v[0], v[1], v[2], v[3]); break;
                default: glUniform1f(p->locations[k], v[0]); break;
            }
        }
    }
}

void save_meshes(SavedMesh* out, const HandlePool* models, const HandlePool* genmeshes, bool genmesh) {
    const HandlePool* pool = genmesh ? genmeshes : models;
    for (uint32_t p = 1; p <= count_of(pool); ++p) {
        const Mesh* m = genmesh ? (pool_item_at<Genmesh>(p, pool) ? &pool_item_at<Genmesh>(p, pool)->mesh : nullptr)
                                : pool_item_at<Mesh>(p, pool);
        out[p - 1] = m ? SavedMesh{m->line_indices, m->centroid} : SavedMesh{nullptr, nullptr};
    }
}

// The caches a frame builds at a mesh's first draw go again.
void restore_meshes(const SavedMesh* saved, HandlePool* models, HandlePool* genmeshes, bool genmesh) {
    HandlePool* pool = genmesh ? genmeshes : models;
    for (uint32_t p = 1; p <= count_of(pool); ++p) {
        Mesh* m = genmesh ? (pool_item_at<Genmesh>(p, pool) ? &pool_item_at<Genmesh>(p, pool)->mesh : nullptr)
                          : pool_item_at<Mesh>(p, pool);
        if (!m) continue;
        if (m->line_indices != saved[p - 1].line_indices) std::free(m->line_indices);
        if (m->centroid != saved[p - 1].centroid) std::free(m->centroid);
        m->line_indices = saved[p - 1].line_indices;
        m->centroid = saved[p - 1].centroid;
    }
}

// Whether a clip of the timeline draws into the Bitmap in slot.
bool is_target(const Timeline* timeline, uint32_t slot) {
    for (uint32_t track = 0; track < TIMELINE_TRACKS; ++track) {
        const HandlePool8* clips = timeline->clips[track];
        for (uint32_t c = 1; clips && c <= clips->count; ++c) {
            const Clip* clip = pool8_item_at<Clip>(c, clips);
            if (clip && clip->rtex == slot &&
                (clip->type == TARGET_BITMAP || clip->type == TARGET_HALF_BITMAP || clip->type == TARGET_SIX_VIEWS))
                return true;
        }
    }
    return false;
}

// A procedural texture's side (texgen_upload_output's).
const int32_t kProcTexSide = 256;

// A mipmapped texture of the shape of a width x height one (see
// render_stand_in_size) with its format, pixel format and filters, empty.
GLuint mipmapped_stand_in(uint8_t texture_format, int32_t width, int32_t height, GLenum pixel_format) {
    int32_t w = 1, h = 1;
    render_stand_in_size(width, height, &w, &h);
    const GLint internal = static_cast<GLint>(gfx_texture_format(texture_format));
    uint8_t* zeros = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h), 4));
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        vtgl_tex_image_2d(GL_TEXTURE_2D, level, internal, w, h, pixel_format, zeros);
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    std::free(zeros);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return name;
}

// A mipmapped Bitmap that becomes a target moves to other storage in the
// driver once sampled, which a feedback effect (its own scene sampling it)
// shows: in the warm-up frame it is sampled as a stand-in of its shape,
// format and filters, which restore_all deletes, and is not drawn into.
// While loading, a Bitmap may become a target in a clip not loaded yet:
// every mipmapped one stands in.
void stand_in_mipmapped_targets(Demo* demo, bool loading) {
    for (uint32_t p = 1; p <= count_of(demo->bitmaps); ++p) {
        Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
        if (!b || b->texture_filter != 2 || !b->texture || !(loading || is_target(demo->timeline, p))) continue;
        const bool image = b->width > 0 && b->height > 0 && b->components >= 1 && b->components <= 4;
        b->texture = mipmapped_stand_in(b->texture_format, image ? b->width : 1, image ? b->height : 1,
                                        image ? mat_pixel_format(b->components) : GL_RGB);
    }
}

// Before the finish a mipmapped procedural texture has its first level
// only, which samples as another state than the whole chain it gets:
// sampled as a stand-in of that chain's shape and its format.
void stand_in_unfinished_textures(Demo* demo) {
    for (uint32_t p = 1; p <= count_of(demo->procedural_textures); ++p) {
        ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        if (t && t->texture && t->texture_filter == 2)
            t->texture = mipmapped_stand_in(t->texture_format, kProcTexSide, kProcTexSide, GL_RGB);
    }
}

bool save_all(Demo* demo, uint8_t use_glsl, int units, WarmUpSave* s) {
    std::memset(s, 0, sizeof(*s));
    const uint32_t bitmaps = count_of(demo->bitmaps), cubemaps = count_of(demo->cubemaps);
    const uint32_t variables = count_of(demo->variables), materials = count_of(demo->materials);
    const uint32_t textures = bitmaps + count_of(demo->procedural_textures) + count_of(demo->effect2ds) + kUnits;
    s->bitmaps = alloc_array<Bitmap>(bitmaps);
    s->cubemaps = alloc_array<Cubemap>(cubemaps);
    s->procedural_textures = alloc_array<uint32_t>(count_of(demo->procedural_textures));
    s->variable_values = alloc_array<float>(variables);
    s->variable_times = alloc_array<int32_t>(variables);
    s->models = alloc_array<SavedMesh>(count_of(demo->models));
    s->genmeshes = alloc_array<SavedMesh>(count_of(demo->genmeshes));
    s->textures = alloc_array<SavedTexture>(textures);
    uint32_t programs = 0;
    for (uint32_t p = 1; p <= (use_glsl ? materials : 0); ++p) {
        const Material* m = pool_item_at<Material>(p, demo->materials);
        if (m) programs += (m->generated && m->generated->linked ? 1u : 0u) + (m->custom.linked ? 1u : 0u);
    }
    s->programs = alloc_array<SavedProgram>(programs);
    GLuint* names = alloc_array<GLuint>(textures);
    if (!s->bitmaps || !s->cubemaps || !s->procedural_textures || !s->variable_values || !s->variable_times ||
        !s->models || !s->genmeshes || !s->textures || !s->programs || !names) {
        std::free(names);
        free_save(s);
        return false;
    }

    save_gl(&s->gl, use_glsl, units);
    save_textures(s, names, collect_textures(demo, &s->gl, names));
    std::free(names);
    for (uint32_t p = 1; p <= (use_glsl ? materials : 0); ++p) {
        const Material* m = pool_item_at<Material>(p, demo->materials);
        if (!m) continue;
        save_program(s, m->generated);
        save_program(s, &m->custom);
    }

    s->state = render_state;
    for (int k = 0; k < 7; ++k) std::memcpy(s->matrices[k], kMatrices[k], kMatrixBytes[k]);
    std::memcpy(s->texcoord_arrays, render_texcoord_arrays, sizeof s->texcoord_arrays);
    std::memcpy(s->texcoord_vbos, render_texcoord_vbos, sizeof s->texcoord_vbos);
    if (demo->budget) s->budget = *demo->budget;
    // Render targets get depth buffers of their own for the warm-up: those
    // they have stay as they are.
    for (uint32_t p = 1; p <= bitmaps; ++p) {
        Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
        if (!b) continue;
        s->bitmaps[p - 1] = *b;
        b->depth_buffer = 0;
    }
    for (uint32_t p = 1; p <= cubemaps; ++p) {
        Cubemap* c = pool_item_at<Cubemap>(p, demo->cubemaps);
        if (!c) continue;
        s->cubemaps[p - 1] = *c;
        c->depth_buffer = 0;
    }
    for (uint32_t p = 1; p <= count_of(demo->procedural_textures); ++p) {
        const ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        if (t) s->procedural_textures[p - 1] = t->texture;
    }
    for (uint32_t p = 1; p <= variables; ++p) {
        const Variable* v = pool_item_at<Variable>(p, demo->variables);
        if (!v) continue;
        s->variable_values[p - 1] = v->cache_value;
        s->variable_times[p - 1] = v->cache_time;
    }
    save_meshes(s->models, demo->models, demo->genmeshes, false);
    save_meshes(s->genmeshes, demo->models, demo->genmeshes, true);
    return true;
}

void restore_all(Demo* demo, WarmUpSave* s) {
    // Targets sized by the warm-up have textures of its own (their old ones
    // were kept), and the depth buffers it made are its own.
    for (uint32_t p = 1; p <= count_of(demo->bitmaps); ++p) {
        Bitmap* b = pool_item_at<Bitmap>(p, demo->bitmaps);
        if (!b) continue;
        const Bitmap* old = &s->bitmaps[p - 1];
        if (b->texture != old->texture && b->texture) glDeleteTextures(1, &b->texture);
        if (b->pixels != old->pixels) std::free(b->pixels);
        fbo_delete_depth_buffer(&b->depth_buffer);
        *b = *old;
    }
    for (uint32_t p = 1; p <= count_of(demo->cubemaps); ++p) {
        Cubemap* c = pool_item_at<Cubemap>(p, demo->cubemaps);
        if (!c) continue;
        fbo_delete_depth_buffer(&c->depth_buffer);
        *c = s->cubemaps[p - 1];
    }
    for (uint32_t p = 1; p <= count_of(demo->procedural_textures); ++p) {
        ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        if (!t || t->texture == s->procedural_textures[p - 1]) continue;
        glDeleteTextures(1, &t->texture);
        t->texture = s->procedural_textures[p - 1];
    }
    for (uint32_t p = 1; p <= count_of(demo->variables); ++p) {
        Variable* v = pool_item_at<Variable>(p, demo->variables);
        if (!v) continue;
        v->cache_value = s->variable_values[p - 1];
        v->cache_time = s->variable_times[p - 1];
    }
    restore_meshes(s->models, demo->models, demo->genmeshes, false);
    restore_meshes(s->genmeshes, demo->models, demo->genmeshes, true);
    if (demo->budget) *demo->budget = s->budget;
    std::memcpy(render_texcoord_vbos, s->texcoord_vbos, sizeof s->texcoord_vbos);
    std::memcpy(render_texcoord_arrays, s->texcoord_arrays, sizeof s->texcoord_arrays);
    for (int k = 0; k < 7; ++k) std::memcpy(kMatrices[k], s->matrices[k], kMatrixBytes[k]);
    render_state = s->state;

    restore_programs(s);
    restore_textures(s);
    restore_gl(&s->gl);
}

// Starts drawing where nothing shows (false: nothing to draw with).
WarmUpSave* begin_unseen(Demo* demo, const GlCaps* caps, uint8_t use_glsl, bool loading) {
    // Without framebuffer objects the targets are drawn on the window and
    // copied: there is no drawing that leaves every pixel as it was.
    if (!demo || !demo->timeline || !caps || !caps->fbo) return nullptr;
    WarmUpSave* s = static_cast<WarmUpSave*>(std::malloc(sizeof(WarmUpSave)));
    if (!s) return nullptr;
    const int units = caps->texture_units > 0 ? caps->texture_units : 1;
    vtgl_push_fixed_state(units);
    if (!save_all(demo, use_glsl, units, s)) {
        vtgl_pop_fixed_state(units);
        std::free(s);
        return nullptr;
    }
    stand_in_mipmapped_targets(demo, loading);
    if (loading) stand_in_unfinished_textures(demo);
    log_mute(true);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    render_state.flags = static_cast<uint8_t>(render_state.flags | RENDER_WARM_UP);
    return s;
}

void end_unseen(Demo* demo, const GlCaps* caps, WarmUpSave* s) {
    log_mute(false);
    restore_all(demo, s);
    vtgl_pop_fixed_state(caps->texture_units > 0 ? caps->texture_units : 1);
    // Done with now: a texture the warm-up read is written by the next frame
    // (an Effect2D's image) without waiting for these draws.
    glFinish();
    free_save(s);
    std::free(s);
    RENDER_GL_CHECK("the warm-up frame");
}

}  // namespace

void render_stand_in_size(int32_t width, int32_t height, int32_t* w, int32_t* h) {
    if (width <= 0 || height <= 0) width = height = 1;
    const auto pot = [](int32_t v) { return (v & (v - 1)) == 0; };
    // A side below the other: 1, or 3 (its levels end as the other's do).
    const auto shorter = [&](int32_t v) { return pot(v) ? 1 : 3; };
    *w = width >= height ? width : shorter(width);
    *h = width >= height ? shorter(height) : height;
}

void render_warm_up(Demo* demo, uint32_t time, uint16_t width, uint16_t height, const ViewportRect* viewport,
                    const GlCaps* caps, uint8_t use_glsl) {
    WarmUpSave* s = begin_unseen(demo, caps, use_glsl, false);
    if (!s) return;
    render_frame(demo, time, width, height, viewport, caps, use_glsl);
    end_unseen(demo, caps, s);
}

// The preparation of every clip. A drawing state is keyed on what the
// driver compiles a variant for: the Material (its passes, program, textures
// and fixed state), the kind of mesh and where its vertices come from, the
// manipulators (instances, moved vertices) and the target's kind and format.
namespace {

struct PrepKey {
    uint32_t material;  // slot; a text's: a hash of its glyphs' materials and bitmaps
    uint8_t object_type;
    uint8_t vertices;      // bit 0 buffer objects, bits 1-2 texture coordinate sets
    uint8_t manipulators;  // bit per manipulator type
    uint8_t target;        // a clip type; a Bitmap's format beside it
    uint8_t target_format;
    uint8_t unused[3];
};

uint32_t hash_key(const PrepKey& k) {
    uint32_t h = 2166136261u;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&k);
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ b[i]) * 16777619u;
    return h;
}

bool key_empty(const PrepKey& k) { return k.object_type == 0xFF; }

}  // namespace

struct RenderPrep {
    uint8_t done[TIMELINE_TRACKS][POOL8_CAPACITY];
    uint32_t scenes_seen;  // positions of the scenes pool looked at while loading
    uint32_t loaded;       // the records a clip's draw may name, counted at the last call
    PrepKey* keys;         // open addressing; an empty entry has object_type 0xFF
    uint32_t capacity, count;
};

namespace {

bool keys_grow(RenderPrep* prep) {
    const uint32_t capacity = prep->capacity ? prep->capacity * 2 : 256;
    PrepKey* keys = static_cast<PrepKey*>(std::malloc(sizeof(PrepKey) * capacity));
    if (!keys) return false;
    std::memset(keys, 0xFF, sizeof(PrepKey) * capacity);
    for (uint32_t i = 0; i < prep->capacity; ++i) {
        if (key_empty(prep->keys[i])) continue;
        uint32_t at = hash_key(prep->keys[i]) & (capacity - 1);
        while (!key_empty(keys[at])) at = (at + 1) & (capacity - 1);
        keys[at] = prep->keys[i];
    }
    std::free(prep->keys);
    prep->keys = keys;
    prep->capacity = capacity;
    return true;
}

// True when the key is new (and now held).
bool key_add(RenderPrep* prep, const PrepKey& k) {
    if ((prep->count + 1) * 2 > prep->capacity && !keys_grow(prep)) return false;
    uint32_t at = hash_key(k) & (prep->capacity - 1);
    while (!key_empty(prep->keys[at])) {
        if (std::memcmp(&prep->keys[at], &k, sizeof k) == 0) return false;
        at = (at + 1) & (prep->capacity - 1);
    }
    prep->keys[at] = k;
    prep->count++;
    return true;
}

uint8_t mesh_vertices(const Mesh* mesh, const GlCaps* caps) {
    const uint8_t sets = mesh->uv_sets < 3 ? mesh->uv_sets : 3;
    return static_cast<uint8_t>((caps->vbo == 1 && mesh->vbo_positions ? 1 : 0) | sets << 1);
}

enum ObjectPrep { PREP_NOTHING, PREP_WAIT, PREP_DRAW };

// What an object's draw needs: PREP_NOTHING when it never draws or its state
// was drawn before, PREP_WAIT when a record it names is not loaded yet,
// PREP_DRAW with its key otherwise.
ObjectPrep object_key(const SceneObject* o, const Demo* demo, const GlCaps* caps, PrepKey* key) {
    std::memset(key, 0, sizeof *key);
    key->object_type = o->type;
    if (o->type > OBJECT_TEXT) return PREP_NOTHING;
    if (o->type != OBJECT_TEXT && (o->object == 0 || o->material == 0)) return PREP_NOTHING;
    if (o->type == OBJECT_TEXT && o->font == 0) return PREP_NOTHING;
    const uint32_t n = o->manipulator_count < 7 ? o->manipulator_count : 7;
    for (uint32_t i = 0; i < n; ++i)
        key->manipulators = static_cast<uint8_t>(key->manipulators | 1u << (o->manipulators[i].type & 7));
    if (o->type == OBJECT_MODEL) {
        const Mesh* mesh = pool_item<Mesh>(o->object, demo->models);
        if (!mesh || !pool_item<Material>(o->material, demo->materials)) return PREP_WAIT;
        key->material = o->material;
        key->vertices = mesh_vertices(mesh, caps);
        return PREP_DRAW;
    }
    if (o->type == OBJECT_GENMESH) {
        const Genmesh* g = pool_item<Genmesh>(o->object, demo->genmeshes);
        if (!g || !pool_item<Material>(o->material, demo->materials)) return PREP_WAIT;
        key->material = o->material;
        key->vertices = static_cast<uint8_t>(0x80 | (g->mesh.uv_sets < 3 ? g->mesh.uv_sets : 3) << 1);
        return PREP_DRAW;
    }
    const Font* font = pool_item<Font>(o->font, demo->fonts);
    if (!font) return PREP_WAIT;
    RenderGlyph glyphs[32];
    const uint32_t count = render_layout_text(font, o->text, demo->models, demo->materials, glyphs, nullptr);
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t g = glyphs[i].glyph;
        const Mesh* mesh = pool_item<Mesh>(font->model[g], demo->models);
        const uint32_t parts[3] = {font->material[g], static_cast<uint32_t>(font->bitmap[g]),
                                   mesh ? mesh_vertices(mesh, caps) : 0u};
        for (uint32_t v : parts) h = (h ^ v) * 16777619u;
    }
    key->material = h;
    return count ? PREP_DRAW : PREP_NOTHING;
}

// The target a clip draws into, as a key's two bytes; false while its
// record is not loaded yet, and for a mipmapped Bitmap (render_warm_up).
bool clip_target(const Clip* clip, const Demo* demo, PrepKey* key) {
    key->target = clip->type;
    if (clip->type == TARGET_CUBEMAP) {
        const Cubemap* c = clip->rtex ? pool_item<Cubemap>(clip->rtex, demo->cubemaps) : nullptr;
        if (!c) return !clip->rtex;
        key->target_format = c->texture_format;
    } else if (clip->type == TARGET_BITMAP || clip->type == TARGET_HALF_BITMAP || clip->type == TARGET_SIX_VIEWS) {
        const Bitmap* b = clip->rtex ? pool_item<Bitmap>(clip->rtex, demo->bitmaps) : nullptr;
        if (!b) return !clip->rtex;
        // A mipmapped target is not drawn into where nothing shows.
        if (b->texture_filter == 2) return false;
        // A half-window target gets storage of its own size and format.
        key->target_format = clip->type == TARGET_HALF_BITMAP ? 0xFF : b->texture_format;
    } else {
        key->target = TARGET_SCREEN;
    }
    return true;
}

// One clip alone on a timeline of its own, over a scene of the objects to
// draw, each seen: the pools the frame reads in place of the demo's.
struct Solo {
    Timeline* timeline;
    HandlePool* scenes;
    Scene* scene;
    Clip* clip;
};

bool solo_create(Solo* solo) {
    std::memset(solo, 0, sizeof *solo);
    solo->timeline = static_cast<Timeline*>(std::calloc(1, sizeof(Timeline)));
    solo->scenes = pool_create(sizeof(Scene));
    if (!solo->timeline || !solo->scenes) return false;
    solo->timeline->clips[0] = pool8_create(sizeof(Clip));
    if (!solo->timeline->clips[0] || pool8_add(solo->timeline->clips[0]) != 1 || pool_add(solo->scenes) != 1)
        return false;
    solo->clip = pool8_item_at<Clip>(1, solo->timeline->clips[0]);
    solo->scene = pool_item<Scene>(1, solo->scenes);
    if (!solo->clip || !solo->scene) return false;
    solo->scene->objects = pool8_create(sizeof(SceneObject));
    return solo->scene->objects != nullptr;
}

void solo_free(Solo* solo) {
    if (solo->scene && solo->scene->objects) pool8_destroy(solo->scene->objects);
    if (solo->scenes) pool_destroy(solo->scenes);
    if (solo->timeline && solo->timeline->clips[0]) pool8_destroy(solo->timeline->clips[0]);
    std::free(solo->timeline);
}

// The clip at its first frame (its own time: its offset), whatever else the
// demo's timeline holds then.
void solo_draw(Solo* solo, Demo* demo, const Clip* clip, uint16_t width, uint16_t height, const ViewportRect* viewport,
               const GlCaps* caps, uint8_t use_glsl) {
    *solo->clip = *clip;
    solo->clip->id = 1;
    solo->clip->space_before = 0;
    solo->clip->offset = 0;
    solo->clip->end_time = UINT32_MAX;
    Timeline* timeline = demo->timeline;
    HandlePool* scenes = demo->scenes;
    demo->timeline = solo->timeline;
    demo->scenes = solo->scenes;
    render_frame(demo, clip->offset, width, height, viewport, caps, use_glsl);
    demo->timeline = timeline;
    demo->scenes = scenes;
}

void solo_clear(Solo* solo) {
    while (solo->scene->objects->count) pool8_remove_at(1, solo->scene->objects);
}

void solo_add(Solo* solo, const SceneObject* object) {
    if (pool8_add(solo->scene->objects) == 0) return;
    SceneObject* o = pool8_item_at<SceneObject>(solo->scene->objects->count, solo->scene->objects);
    if (!o) return;
    *o = *object;
    o->visibility = 0;
}

}  // namespace

RenderPrep* render_prep_create() { return static_cast<RenderPrep*>(std::calloc(1, sizeof(RenderPrep))); }

void render_prep_free(RenderPrep* prep) {
    if (!prep) return;
    std::free(prep->keys);
    std::free(prep);
}

namespace {

struct PrepRun {
    RenderPrep* prep;
    Demo* demo;
    uint8_t loading;
    uint16_t width, height;
    const ViewportRect* viewport;
    const GlCaps* caps;
    uint8_t use_glsl;
    Solo solo;
    WarmUpSave* save;
    bool failed;
    uint32_t drawn;
};

// Draws the clip over those objects of scene whose state is new; true when
// an object waits for a record not loaded yet.
bool prepare_clip(PrepRun* r, const Clip* clip, const Scene* scene, const PrepKey& target) {
    bool waiting = false, any = false;
    for (uint32_t p = 1; p <= scene->objects->count && !r->failed; ++p) {
        const SceneObject* o = pool8_item_at<SceneObject>(p, scene->objects);
        PrepKey key;
        const ObjectPrep what = o ? object_key(o, r->demo, r->caps, &key) : PREP_NOTHING;
        if (what == PREP_WAIT) waiting = true;
        if (what != PREP_DRAW) continue;
        key.target = target.target;
        key.target_format = target.target_format;
        if (!key_add(r->prep, key)) continue;
        if (!r->save) {
            if (!solo_create(&r->solo) || !(r->save = begin_unseen(r->demo, r->caps, r->use_glsl, r->loading != 0))) {
                r->failed = true;
                break;
            }
        }
        if (!any) solo_clear(&r->solo);
        any = true;
        solo_add(&r->solo, o);
        r->drawn++;
    }
    if (any) solo_draw(&r->solo, r->demo, clip, r->width, r->height, r->viewport, r->caps, r->use_glsl);
    return waiting;
}

bool is_drawn_by_a_clip(const Timeline* timeline, uint32_t scene) {
    for (uint32_t track = 0; track < TIMELINE_TRACKS; ++track) {
        const HandlePool8* clips = timeline->clips[track];
        for (uint32_t c = 1; clips && c <= clips->count; ++c) {
            const Clip* clip = pool8_item_at<Clip>(c, clips);
            if (clip && clip->id == scene) return true;
        }
    }
    return false;
}

// While loading, a scene no clip loaded so far draws is drawn on the window
// at its own step (where most scenes are shown), so that the states compile
// scene by scene; a clip that later draws it elsewhere adds its target's.
void prepare_new_scenes(PrepRun* r) {
    const HandlePool* scenes = r->demo->scenes;
    for (uint32_t p = r->prep->scenes_seen + 1; p <= scenes->count && !r->failed; ++p) {
        const uint32_t slot = pool_slot_at(p, scenes);
        const Scene* scene = pool_item<Scene>(slot, scenes);
        if (!scene || !scene->objects || is_drawn_by_a_clip(r->demo->timeline, slot)) continue;
        Clip window = {};
        window.id = static_cast<uint16_t>(slot);
        window.type = TARGET_SCREEN;
        window.projection = PROJECTION_ORTHOGRAPHIC;
        PrepKey target = {};
        prepare_clip(r, &window, scene, target);
    }
    r->prep->scenes_seen = scenes->count;
}

}  // namespace

namespace {

// Pools only grow while a demo loads: a step that added none of these
// records completed no clip.
uint32_t loaded_records(const Demo* demo) {
    uint32_t n = count_of(demo->scenes) + count_of(demo->materials) + count_of(demo->models) +
                 count_of(demo->genmeshes) + count_of(demo->fonts) + count_of(demo->bitmaps) + count_of(demo->cubemaps);
    for (const HandlePool8* clips : demo->timeline->clips) n += clips ? clips->count : 0;
    return n;
}

}  // namespace

uint32_t render_prepare_clips(RenderPrep* prep, Demo* demo, uint8_t loading, uint16_t width, uint16_t height,
                              const ViewportRect* viewport, const GlCaps* caps, uint8_t use_glsl) {
    if (!prep || !demo || !demo->timeline || !demo->scenes || !caps || !caps->fbo) return 0;
    const uint32_t loaded = loaded_records(demo);
    if (loading && loaded == prep->loaded) return 0;
    prep->loaded = loaded;
    PrepRun r = {prep, demo, loading, width, height, viewport, caps, use_glsl, {}, nullptr, false, 0};
    for (uint32_t track = 0; track < TIMELINE_TRACKS && !r.failed; ++track) {
        const HandlePool8* clips = demo->timeline->clips[track];
        for (uint32_t c = 1; clips && c <= clips->count && !r.failed; ++c) {
            const Clip* clip = pool8_item_at<Clip>(c, clips);
            if (!clip || prep->done[track][c - 1]) continue;
            if (!clip->id || (clip->type == TARGET_SIX_VIEWS && !clip->rtex)) {
                // Nothing to draw, or six views laid out in another clip's target.
                prep->done[track][c - 1] = 1;
                continue;
            }
            const Scene* scene = pool_item<Scene>(clip->id, demo->scenes);
            PrepKey target = {};
            if (!scene || !scene->objects || !clip_target(clip, demo, &target)) continue;
            // Loaded later, what a clip waits for is drawn by a later call.
            if (!prepare_clip(&r, clip, scene, target) || !loading) prep->done[track][c - 1] = 1;
        }
    }
    if (loading && !r.failed) prepare_new_scenes(&r);
    if (r.save) end_unseen(demo, caps, r.save);
    if (r.save || r.failed) solo_free(&r.solo);
    return r.drawn;
}
