// OpenGL ES 2.0 for the programs on the GLES2 API: the core library only,
// called directly (no GLEW, no desktop GL), and what the GL-using code asks
// of this API.
#pragma once
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>

// Render targets are sized to powers of two whatever the driver offers.
constexpr bool vtgl_npot_targets = false;
// An upload whose data's format is not the texture's passes through a
// converted copy of the image.
constexpr bool vtgl_uploads_convert = true;

// Uploads of unsigned bytes. An upload's format must equal the texture's
// internal format here, so the pixels are first converted on the CPU into
// the internal format asked for, as desktop GL converts them: sampling then
// gives what it gives there. The whole texture at x, y = 0 (tex_upload_gles2.cpp).
void vtgl_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                       const void* pixels);
void vtgl_tex_sub_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                           GLenum format, const void* pixels);

// The texture-format table: there are no compressed formats, so the four
// plain ones stand twice.
constexpr uint32_t vtgl_texture_formats[8] = {GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA,
                                              GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA};

// Framebuffer and renderbuffer objects: core calls.
inline void vtgl_gen_framebuffers(GLsizei n, GLuint* names) { glGenFramebuffers(n, names); }
inline void vtgl_bind_framebuffer(GLuint name) { glBindFramebuffer(GL_FRAMEBUFFER, name); }
inline void vtgl_framebuffer_texture_2d(GLenum target, GLuint texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
}
inline void vtgl_framebuffer_depth(GLuint renderbuffer) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
}
inline void vtgl_gen_renderbuffers(GLsizei n, GLuint* names) { glGenRenderbuffers(n, names); }
inline void vtgl_bind_renderbuffer(GLuint name) { glBindRenderbuffer(GL_RENDERBUFFER, name); }
inline void vtgl_renderbuffer_storage(GLenum format, GLsizei width, GLsizei height) {
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}
inline void vtgl_delete_renderbuffers(GLsizei n, const GLuint* names) { glDeleteRenderbuffers(n, names); }

// No compression hint and no fixed-function state.
inline void vtgl_default_hints() {}
inline void vtgl_default_fixed_state() {}

// No fixed-function state to keep across the warm-up frame.
inline void vtgl_push_fixed_state(int units) { (void)units; }
inline void vtgl_pop_fixed_state(int units) { (void)units; }
// Every generic attribute has a current value.
constexpr bool vtgl_attrib0_has_current = true;

// No pixel buffers: every upload comes from client memory.
constexpr bool vtgl_pixel_buffers = false;
inline void* vtgl_pixel_buffer_map(GLuint buffer, GLsizeiptr size) {
    (void)buffer;
    (void)size;
    return nullptr;
}
inline void vtgl_pixel_buffer_unmap() {}
inline void vtgl_pixel_buffer_unbind() {}

// Fragment shaders need a default float precision.
constexpr const char* vtgl_fragment_prelude = "precision mediump float;\n";

// Entry points are the library's own functions: always there.
template <typename Entry>
inline bool vtgl_present(Entry entry) {
    (void)entry;
    return true;
}
