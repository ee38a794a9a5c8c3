// OpenGL ES 2.0 for the Raspberry Pi GLES2 program: the core library only,
// called directly (no GLEW, no desktop GL), and what the GL-using code asks
// of this API.
#pragma once
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Render targets are sized to powers of two whatever the driver offers.
constexpr bool vtgl_npot_targets = false;

// Uploads of unsigned bytes. An upload's format must equal the texture's
// internal format here, so the pixels are first converted on the CPU into
// the internal format asked for, as desktop GL converts them: sampling then
// gives what it gives there. The whole texture at x, y = 0 (tex_upload_gles2.cpp).
void vtgl_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                       const void* pixels);
void vtgl_tex_sub_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                           GLenum format, const void* pixels);

// Fragment shaders need a default float precision.
constexpr const char* vtgl_fragment_prelude = "precision mediump float;\n";

// Entry points are the library's own functions: always there.
template <typename Entry>
inline bool vtgl_present(Entry entry) {
    (void)entry;
    return true;
}
