// The debug builds' check that GL reports no error after a step.
#include "render/gl_check.h"

#include <cstdio>

#include "vtgl.h"

void render_gl_check_now(const char* where, const char* file, int line) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    char what[160];
    std::snprintf(what, sizeof what, "GL error 0x%04X after %s", static_cast<unsigned>(error), where);
    vt_debug_fail(what, file, line);
}
