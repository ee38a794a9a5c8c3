/*
 * Checks mat_load_fixed, which copies one of the software matrices into the fixed-function GL
 * stack of the same kind and leaves GL in modelview mode. Projection, texture and modelview
 * selectors each reach their GL stack. Model, view, manipulator and unknown selectors issue no GL
 * call, not even a mode change. Each test opens its own GL context and closes it at the end.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "render/mat.h"
#include "vt_test.h"

namespace {

void fill(float* m, float base) {
    // Distinct values per element and per matrix make a transposed copy, or a copy from the wrong
    // source, fail.
    for (int i = 0; i < 16; ++i) m[i] = base + static_cast<float>(i);
}

void expect_gl_matrix(GLenum which, const float* want) {
    float got[16];
    glGetFloatv(which, got);
    // glGetFloatv with a *_MATRIX name reads that stack whatever the current matrix mode is.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], want[i]) << "element " << i;
}

}  // namespace

TEST(MatFixed, LoadsEachMatrixAndEndsInModelviewMode) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    fill(mat_projection, 100.0f);
    fill(mat_texture, 200.0f);
    fill(mat_modelview, 300.0f);

    // The mode is set to neither the target nor modelview, so finding GL_MODELVIEW afterwards
    // shows the call switched it.
    glMatrixMode(GL_TEXTURE);
    mat_load_fixed(MAT_PROJECTION);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    expect_gl_matrix(GL_PROJECTION_MATRIX, mat_projection);

    glMatrixMode(GL_PROJECTION);
    mat_load_fixed(MAT_TEXTURE);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    expect_gl_matrix(GL_TEXTURE_MATRIX, mat_texture);

    glMatrixMode(GL_PROJECTION);
    mat_load_fixed(MAT_MODELVIEW);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    expect_gl_matrix(GL_MODELVIEW_MATRIX, mat_modelview);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    vt_test_gl_close(&gl);
}

TEST(MatFixed, ModelViewManipulatorAndUnknownSelectorsIssueNothing) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    fill(mat_model, 1.0f);
    fill(mat_view, 2.0f);
    fill(mat_manipulator, 3.0f);
    // Every stack is loaded with identity first, so a load by any of the calls below would show.
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_TEXTURE), GLenum(GL_MODELVIEW)}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    // Left in projection mode, so a glMatrixMode call by any selector below would change it.
    glMatrixMode(GL_PROJECTION);
    for (MatrixSelector which : {MatrixSelector(MAT_MODEL), MatrixSelector(MAT_VIEW), MatrixSelector(MAT_MANIPULATOR),
                                 MatrixSelector(6), MatrixSelector(200)})
        mat_load_fixed(which);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    expect_gl_matrix(GL_PROJECTION_MATRIX, id);
    expect_gl_matrix(GL_MODELVIEW_MATRIX, id);
    expect_gl_matrix(GL_TEXTURE_MATRIX, id);
    vt_test_gl_close(&gl);
}
