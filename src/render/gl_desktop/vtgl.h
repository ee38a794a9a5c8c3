// OpenGL for the desktop programs: GLEW's entry points and extension flags,
// and what the GL-using code asks of the API it is compiled for.
#pragma once
#include <GL/glew.h>

// Render targets may have any size when the driver offers it.
constexpr bool vtgl_npot_targets = true;

// A texture keeps the internal format the description asks for.
inline GLint vtgl_internal_format(GLint requested, GLenum data_format) {
    (void)data_format;
    return requested;
}

// Nothing stands before a fragment shader's text.
constexpr const char* vtgl_fragment_prelude = "";

// Whether an entry point was found (GLEW leaves missing ones null).
template <typename Entry>
inline bool vtgl_present(Entry entry) {
    return entry != nullptr;
}
