// OpenGL for the desktop programs: GLEW's entry points and extension flags,
// and what the GL-using code asks of the API it is compiled for.
#pragma once
#include <GL/glew.h>

// Render targets may have any size when the driver offers it.
constexpr bool vtgl_npot_targets = true;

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

// Nothing stands before a fragment shader's text.
constexpr const char* vtgl_fragment_prelude = "";

// Whether an entry point was found (GLEW leaves missing ones null).
template <typename Entry>
inline bool vtgl_present(Entry entry) {
    return entry != nullptr;
}
