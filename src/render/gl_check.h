// After a clip, a loading step or a test's draw, the debug and sanitizer
// builds check that the GL error state is clear; release builds do nothing.
#pragma once
#include "runtime/base/debug_check.h"

void render_gl_check_now(const char* where, const char* file, int line);

#define RENDER_GL_CHECK(where)                                               \
    do {                                                                     \
        if (vt_debug_checks) render_gl_check_now(where, __FILE__, __LINE__); \
    } while (0)
