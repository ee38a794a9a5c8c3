// OpenGL for the desktop programs: GLEW's entry points and extension flags,
// and what the GL-using code asks of the API it is compiled for.
#pragma once
#include <GL/glew.h>

#include <cstdint>

// Render targets may have any size when the driver offers it.
constexpr bool vtgl_npot_targets = true;
// Uploads hand the data to GL as they are.
constexpr bool vtgl_uploads_convert = false;

// Uploads of unsigned bytes: the texture keeps the internal format the
// description asks for, and GL turns the data's components into it.
inline void vtgl_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                              GLenum format, const void* pixels) {
    glTexImage2D(target, level, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}
inline void vtgl_tex_sub_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                                  GLenum format, const void* pixels) {
    (void)internal_format;
    glTexSubImage2D(target, level, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
}

// The texture-format table: RGB, RGBA, luminance and luminance-alpha, plain
// then compressed.
constexpr uint32_t vtgl_texture_formats[8] = {GL_RGB,
                                              GL_RGBA,
                                              GL_LUMINANCE,
                                              GL_LUMINANCE_ALPHA,
                                              GL_COMPRESSED_RGB,
                                              GL_COMPRESSED_RGBA,
                                              GL_COMPRESSED_LUMINANCE,
                                              GL_COMPRESSED_LUMINANCE_ALPHA};

// Framebuffer and renderbuffer objects through EXT_framebuffer_object (its
// names equal the core ones; the entry points are the extension's).
inline void vtgl_gen_framebuffers(GLsizei n, GLuint* names) { glGenFramebuffersEXT(n, names); }
inline void vtgl_bind_framebuffer(GLuint name) { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name); }
inline void vtgl_framebuffer_texture_2d(GLenum target, GLuint texture) {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, texture, 0);
}
inline void vtgl_framebuffer_depth(GLuint renderbuffer) {
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
}
inline void vtgl_gen_renderbuffers(GLsizei n, GLuint* names) { glGenRenderbuffersEXT(n, names); }
inline void vtgl_bind_renderbuffer(GLuint name) { glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name); }
inline void vtgl_renderbuffer_storage(GLenum format, GLsizei width, GLsizei height) {
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, width, height);
}
// Nothing when the driver has no framebuffer objects.
inline void vtgl_delete_renderbuffers(GLsizei n, const GLuint* names) {
    if (glDeleteRenderbuffersEXT) glDeleteRenderbuffersEXT(n, names);
}

// Default state only desktop GL has: the compression hint, and for the
// fixed-function path smooth shading, colour material and a black ambient.
inline void vtgl_default_hints() { glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST); }
inline void vtgl_default_fixed_state() {
    static const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glShadeModel(GL_SMOOTH);
    glEnable(GL_COLOR_MATERIAL);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
}

// All fixed-function and client state, and the tops of the projection,
// modelview and first units' texture matrix stacks, kept across the warm-up
// frame (render_warm_up) and put back after it.
inline void vtgl_push_fixed_state(int units) {
    GLint active = GL_TEXTURE0, mode = GL_MODELVIEW;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int u = 0; u < units; ++u) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
    }
    glActiveTexture(static_cast<GLenum>(active));
    glMatrixMode(static_cast<GLenum>(mode));
}
inline void vtgl_pop_fixed_state(int units) {
    for (int u = 0; u < units; ++u) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}
// Generic attribute 0 is the vertex position here: it has no current value.
constexpr bool vtgl_attrib0_has_current = false;

// Pixel buffers for streamed uploads: map gives size bytes of buffer to
// write (bound as the unpack buffer), or null; unbind ends the upload.
constexpr bool vtgl_pixel_buffers = true;
inline void* vtgl_pixel_buffer_map(GLuint buffer, GLsizeiptr size) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
    return glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
}
inline void vtgl_pixel_buffer_unmap() { glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER); }
inline void vtgl_pixel_buffer_unbind() { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }

// Nothing stands before a fragment shader's text.
constexpr const char* vtgl_fragment_prelude = "";

// Whether an entry point was found (GLEW leaves missing ones null).
template <typename Entry>
inline bool vtgl_present(Entry entry) {
    return entry != nullptr;
}
