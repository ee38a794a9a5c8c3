// The debug and sanitizer builds' checks: a GL error after a step and a pool
// read as another record type stop the program there; release builds make
// neither check.
#include <gtest/gtest.h>

#include "database/pool.h"
#include "render/gl_check.h"
#include "vtgl.h"
#include "vt_test.h"

TEST(DebugChecks, GlErrorStopsOnlyTheCheckingBuilds) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    RENDER_GL_CHECK("a clean start");  // no error: never stops
    glEnable(0xFFFF);                  // GL_INVALID_ENUM
    if (vt_debug_checks) {
        EXPECT_DEATH(RENDER_GL_CHECK("a bad enable"), "GL error 0x0500 after a bad enable");
    } else {
        RENDER_GL_CHECK("a bad enable");
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));  // not even read
    }
    vt_test_gl_close(&gl);
}

TEST(DebugChecks, PoolReadAsAnotherTypeStopsOnlyTheCheckingBuilds) {
    HandlePool* pool = pool_create(sizeof(uint32_t));
    ASSERT_NE(pool, nullptr);
    uint16_t slot = pool_add(pool);
    ASSERT_NE(pool_item<uint32_t>(slot, pool), nullptr);
    if (vt_debug_checks)
        EXPECT_DEATH(pool_item<double>(slot, pool), "pool read as another record type");
    else
        EXPECT_NE(pool_item<double>(slot, pool), nullptr);
    pool_destroy(pool);
}
