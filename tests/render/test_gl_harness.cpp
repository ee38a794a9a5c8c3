/*
 * Tests the test harness itself. One test checks that a context opens, clears and reads back. The
 * other checks that re-running this binary with an environment override reaches a child process.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "vt_test.h"

// The harness itself: a context on the tests' own display, read back.
TEST(GlHarness, ClearReadsBack) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 64, 32));
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> px = vt_test_read_rgb(10, 10, 1, 1);
    EXPECT_EQ(px[0], 255);
    // 0.5 may convert to 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    vt_test_gl_close(&gl);
}

// The DISABLED_ prefix keeps gtest from running this test in a normal run, so it runs only through
// the re-run below with the override set.
TEST(GlHarness, DISABLED_ChildSeesOverride) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    EXPECT_FALSE(GLEW_NV_texture_env_combine4);
    EXPECT_TRUE(GLEW_ATI_texture_env_combine3);
    vt_test_gl_close(&gl);
}

TEST(GlHarness, RerunWithMesaOverride) {
    std::string output;
    EXPECT_EQ(0, vt_test_rerun_self("GlHarness.DISABLED_ChildSeesOverride",
                                    {"MESA_EXTENSION_OVERRIDE=-GL_NV_texture_env_combine4"}, &output))
        << output;
}
