// OpenGL ES 2.0 for the Raspberry Pi GLES2 program: the core library only,
// called directly (no GLEW, no desktop GL), and what the GL-using code asks
// of this API.
#pragma once
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Render targets are sized to powers of two whatever the driver offers.
constexpr bool vtgl_npot_targets = false;

// An upload's internal format must equal its pixel format here.
inline GLint vtgl_internal_format(GLint requested, GLenum data_format) {
    (void)requested;
    return static_cast<GLint>(data_format);
}

// Fragment shaders need a default float precision.
constexpr const char* vtgl_fragment_prelude = "precision mediump float;\n";

// Entry points are the library's own functions: always there.
template <typename Entry>
inline bool vtgl_present(Entry entry) {
    (void)entry;
    return true;
}
