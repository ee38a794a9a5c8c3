/*
 * Checks the software matrix module. It keeps global column-major 4x4 float arrays (identity,
 * model, view, projection, texture, manipulator, modelview) and a 3x3 normal matrix, and reset,
 * translate, scale, rotate, perspective and ortho calls change them in place. Rotations reach a
 * matrix through a MatrixSelector, while translate and scale have one function per matrix.
 * mat_update_modelview builds the modelview from view and model, and mat_update_normal_matrix then
 * reads the modelview, so the two run in that order after any change. The globals persist between
 * tests, so each test sets the ones it reads first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/mat.h"

namespace {

void set_identity(float* m) {
    // Zeroing first makes every off-diagonal element 0. Indices 0, 5, 10 and 15 are the diagonal
    // of a column-major 4x4.
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void expect_matrix(const float* got, const float* want, float tol, const char* what) {
    // A tolerance of 0 demands exact equality. The label and index are printed on failure, so a
    // wrong element is found at once.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

// Applies column-major m to the point (x, y, z, 1).
void transform(const float* m, float x, float y, float z, float* out) {
    // Element (r, c) sits at m[4 * c + r], so column 3 (indices 12 to 14) carries the translation,
    // and w is taken as 1.
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

}  // namespace

TEST(Mat, ResetSetsFourAndLeavesTextureAndManipulatorZero) {
    // Texture and manipulator are zeroed before the reset. Finding them still zero afterwards
    // shows reset leaves them alone rather than loading identity. The 7 put into the model shows
    // that reset does overwrite that matrix.
    std::memset(mat_texture, 0, sizeof mat_texture);
    std::memset(mat_manipulator, 0, sizeof mat_manipulator);
    mat_model[3] = 7.0f;
    mat_reset();
    float id[16];
    set_identity(id);
    expect_matrix(mat_identity, id, 0.0f, "identity");
    expect_matrix(mat_model, id, 0.0f, "model");
    expect_matrix(mat_view, id, 0.0f, "view");
    expect_matrix(mat_projection, id, 0.0f, "projection");
    expect_matrix(mat_modelview, id, 0.0f, "modelview");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mat_texture[i], 0.0f);
        EXPECT_EQ(mat_manipulator[i], 0.0f);
    }
}

TEST(Mat, TranslateChangesOnlyTheTranslationColumn) {
    struct Case {
        void (*fn)(float, float, float);
        float* m;
    } cases[] = {{mat_translate_model, mat_model},
                 {mat_translate_view, mat_view},
                 {mat_translate_manipulator, mat_manipulator},
                 {mat_translate_texture, mat_texture}};
    for (const Case& c : cases) {
        set_identity(c.m);
        c.fn(1.0f, 2.0f, 3.0f);
        float want[16];
        set_identity(want);
        want[12] = 1.0f;
        want[13] = 2.0f;
        want[14] = 3.0f;
        expect_matrix(c.m, want, 0.0f, "translate");
        // Row 3 is never touched, even when the matrix is not affine.
        set_identity(c.m);
        // With m[3] = 5, a full product with the translation would give m[15] = 5 * 1 + 1 = 6.
        // Finding 1 shows that only rows 0 to 2 of column 3 are updated, while m[12] = 1 * 1 = 1
        // still follows from column 0.
        c.m[3] = 5.0f;
        c.fn(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(c.m[15], 1.0f);
        EXPECT_EQ(c.m[12], 1.0f);
        EXPECT_EQ(c.m[3], 5.0f);
    }
}

TEST(Mat, TranslateComposesAfterScale) {
    set_identity(mat_model);
    mat_scale_model(2.0f, 3.0f, 4.0f);
    mat_translate_model(1.0f, 1.0f, 1.0f);
    // Translate multiplies on the right, in the scaled frame. The new column 3 is S * (1, 1, 1) =
    // (2, 3, 4), not (1, 1, 1).
    EXPECT_EQ(mat_model[12], 2.0f);
    EXPECT_EQ(mat_model[13], 3.0f);
    EXPECT_EQ(mat_model[14], 4.0f);
}

TEST(Mat, RotationsAreRightHanded) {
    struct Case {
        void (*fn)(float, MatrixSelector);
        float in[3];
        float out[3];
    } cases[] = {
        {mat_rotate_x, {0, 1, 0}, {0, 0, 1}},  // Y towards Z
        {mat_rotate_y, {0, 0, 1}, {1, 0, 0}},  // Z towards X
        {mat_rotate_z, {1, 0, 0}, {0, 1, 0}},  // X towards Y
    };
    for (const Case& c : cases) {
        set_identity(mat_view);
        // Angles are in degrees. At 90 the sine and cosine are not exact in float, hence the 1e-6
        // tolerance, while w must still come out exactly 1.
        c.fn(90.0f, MAT_VIEW);
        float p[4];
        transform(mat_view, c.in[0], c.in[1], c.in[2], p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.out[k], 1e-6f);
        EXPECT_NEAR(p[3], 1.0f, 0.0f);
    }
    set_identity(mat_view);
    mat_rotate_z(90.0f, MAT_VIEW);
    float want[16];
    set_identity(want);
    // Rz(90) in column-major form: column 0 becomes (0, 1, 0) and column 1 becomes (-1, 0, 0).
    want[0] = 0.0f;
    want[1] = 1.0f;
    want[4] = -1.0f;
    want[5] = 0.0f;
    expect_matrix(mat_view, want, 1e-6f, "rotate_z 90");
}

TEST(Mat, RotationReachesEachSelectableMatrix) {
    struct Case {
        MatrixSelector which;
        float* m;
    } cases[] = {{MAT_MODEL, mat_model},
                 {MAT_PROJECTION, mat_projection},
                 {MAT_TEXTURE, mat_texture},
                 {MAT_VIEW, mat_view},
                 {MAT_MANIPULATOR, mat_manipulator}};
    for (const Case& c : cases) {
        set_identity(c.m);
        mat_rotate_y(30.0f, c.which);
        // Ry puts cos in m[0], sin in m[8] (row 0 of column 2) and -sin in m[2] (row 2 of column
        // 0). At 30 degrees these are about 0.866, 0.5 and -0.5.
        EXPECT_NEAR(c.m[0], std::cos(30.0 * M_PI / 180.0), 1e-6) << int(c.which);
        EXPECT_NEAR(c.m[8], std::sin(30.0 * M_PI / 180.0), 1e-6) << int(c.which);
        EXPECT_NEAR(c.m[2], -std::sin(30.0 * M_PI / 180.0), 1e-6) << int(c.which);
    }
}

TEST(Mat, RotationOfModelviewOrUnknownSelectorChangesNothing) {
    // Filling each matrix with 1 to 16 gives a pattern that any change would break.
    float* all[] = {mat_model, mat_view, mat_projection, mat_texture, mat_manipulator, mat_modelview};
    for (float* m : all)
        for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    for (MatrixSelector which :
         {MatrixSelector(MAT_MODELVIEW), MatrixSelector(6), MatrixSelector(9), MatrixSelector(255)}) {
        // The modelview is not a rotation target, and the raw casts are selectors outside the
        // named ones. All three rotations must leave all six matrices as they were.
        mat_rotate_x(45.0f, which);
        mat_rotate_y(45.0f, which);
        mat_rotate_z(45.0f, which);
    }
    for (float* m : all)
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], static_cast<float>(i + 1));
}

TEST(Mat, PerspectiveElements) {
    // Prefilling with 9 makes any element the call fails to write show up, since none of the
    // expected values is 9.
    for (int i = 0; i < 16; ++i) mat_projection[i] = 9.0f;
    mat_perspective(90.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_NEAR(mat_projection[0], 1.0f, 1e-6f);
    EXPECT_NEAR(mat_projection[5], 1.0f, 1e-6f);
    EXPECT_EQ(mat_projection[11], -1.0f);
    EXPECT_EQ(mat_projection[15], 0.0f);
    // With near 0.1 and far 100, m is 1 / -99.9. Exact equality needs the same float steps, so the
    // expressions below keep the same order of operations.
    float m = 1.0f / (0.1f - 100.0f);
    EXPECT_EQ(mat_projection[10], (0.1f + 100.0f) * m);
    EXPECT_EQ(mat_projection[14], (2.0f * 100.0f) * 0.1f * m);
    // Every other element, including the translation column, must be zero.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(mat_projection[i], 0.0f) << i;
    mat_perspective(60.0f, 2.0f, 1.0f, 10.0f);
    volatile float fovy = 60.0f;  // computed at run time, as the library does
    // f is rebuilt through the same float and double conversions, so EXPECT_EQ can compare bit for
    // bit. With aspect 2, m[0] is exactly f / 2.
    float f = 1.0f / tanf(static_cast<float>(static_cast<double>(fovy * 0.0027777778f) * 3.141592653589793));
    EXPECT_EQ(mat_projection[5], f);
    EXPECT_EQ(mat_projection[0], f / 2.0f);
}

TEST(Mat, OrthoMapsTheUnitSquareWithYDown) {
    // Left 0, right 1, bottom 1, top 0. Giving bottom a larger value than top flips Y, so y = 0
    // lands at the top of clip space. m[10] is -2 / (far - near) = -1.
    mat_ortho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    EXPECT_EQ(mat_projection[10], -1.0f);
    EXPECT_EQ(mat_projection[15], 1.0f);
    struct {
        float x, y, cx, cy;
    } cases[] = {{0, 0, -1, 1}, {1, 0, 1, 1}, {0, 1, -1, -1}, {1, 1, 1, -1}, {0.5f, 0.5f, 0, 0}};
    for (const auto& c : cases) {
        float p[4];
        transform(mat_projection, c.x, c.y, 0.0f, p);
        EXPECT_FLOAT_EQ(p[0], c.cx);
        EXPECT_FLOAT_EQ(p[1], c.cy);
    }
}

TEST(Mat, ScaleMultipliesThreeColumns) {
    // All ones, including row 3 and column 3, so each column's factor shows in every row.
    for (int i = 0; i < 16; ++i) mat_manipulator[i] = 1.0f;
    mat_scale_manipulator(2.0f, 3.0f, 4.0f);
    for (int r = 0; r < 4; ++r) {
        // Unlike translate, scale multiplies all four rows of columns 0 to 2 by x, y and z, and
        // leaves column 3 alone.
        EXPECT_EQ(mat_manipulator[r], 2.0f);
        EXPECT_EQ(mat_manipulator[4 + r], 3.0f);
        EXPECT_EQ(mat_manipulator[8 + r], 4.0f);
        EXPECT_EQ(mat_manipulator[12 + r], 1.0f);
    }
}

TEST(Mat, ModelviewIsViewTimesModel) {
    set_identity(mat_view);
    mat_translate_view(0.0f, 0.0f, -5.0f);
    mat_rotate_y(90.0f, MAT_VIEW);
    set_identity(mat_model);
    mat_translate_model(1.0f, 0.0f, 0.0f);
    mat_scale_model(2.0f, 2.0f, 2.0f);
    // The modelview is built as view * model, so points pass through the model first. The view was
    // built translate then rotate, so its rotation acts on points before the move by -5.
    mat_update_modelview();
    // The model puts (1, 0, 0) at (3, 0, 0); the view turns X towards -Z
    // and moves it back by 5.
    float p[4];
    transform(mat_modelview, 1.0f, 0.0f, 0.0f, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-5f);
    EXPECT_NEAR(p[2], -8.0f, 1e-5f);
    EXPECT_NEAR(p[3], 1.0f, 1e-6f);
}

TEST(Mat, BillboardOrderCancelsTheCameraTurn) {
    // A camera turned by Rz*Rx*Ry and an object turned back in the inverse
    // order give the identity rotation.
    const float angles[][3] = {{10, 20, 30}, {-45, 80, 170}, {0, 0, 90}};
    for (const auto& a : angles) {
        set_identity(mat_view);
        // Each call multiplies on the right, so the view is Rz * Rx * Ry. The model applies the
        // negated angles in reversed order, Ry * Rx * Rz, and view * model cancels to identity.
        mat_rotate_z(a[2], MAT_VIEW);
        mat_rotate_x(a[0], MAT_VIEW);
        mat_rotate_y(a[1], MAT_VIEW);
        set_identity(mat_model);
        mat_rotate_y(-a[1], MAT_MODEL);
        mat_rotate_x(-a[0], MAT_MODEL);
        mat_rotate_z(-a[2], MAT_MODEL);
        mat_update_modelview();
        float id[16];
        set_identity(id);
        expect_matrix(mat_modelview, id, 1e-5f, "billboard");
    }
}

TEST(Mat, NormalMatrixOfUniformScaleIsRotationOverScale) {
    const float s = 4.0f;
    set_identity(mat_view);
    set_identity(mat_model);
    mat_rotate_x(30.0f, MAT_MODEL);
    mat_rotate_z(50.0f, MAT_MODEL);
    // Model = Rx * Rz * S(4) with an identity view, so the modelview's 3x3 is 4R. Its inverse
    // transpose is R / 4, which equals the modelview's 3x3 divided by s * s = 16.
    mat_scale_model(s, s, s);
    mat_update_modelview();
    mat_update_normal_matrix();
    // mat_normal is 3x3 column-major, with element (r, c) at 3 * c + r, while the modelview uses 4
    // * c + r.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(mat_normal[3 * c + r], mat_modelview[4 * c + r] / (s * s), 1e-6f) << c << "," << r;
    // The rotation part divided by s: each column has length 1 / s.
    for (int c = 0; c < 3; ++c) {
        float len = std::sqrt(mat_normal[3 * c] * mat_normal[3 * c] + mat_normal[3 * c + 1] * mat_normal[3 * c + 1] +
                              mat_normal[3 * c + 2] * mat_normal[3 * c + 2]);
        EXPECT_NEAR(len, 1.0f / s, 1e-6f);
    }
}

TEST(Mat, NormalMatrixOfNonUniformScaleIsInverseTranspose) {
    // The modelview is set directly, showing that the normal matrix is taken from mat_modelview,
    // not from model or view.
    set_identity(mat_modelview);
    mat_modelview[0] = 2.0f;
    mat_modelview[5] = 4.0f;
    mat_modelview[10] = 8.0f;
    mat_modelview[4] = 1.0f;  // shear: row 0, column 1
    mat_update_normal_matrix();
    // M = [[2,1,0],[0,4,0],[0,0,8]]; inverse transpose by columns.
    const float want[9] = {0.5f, -0.125f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.125f};
    // The inverse of M is [[1/2, -1/8, 0], [0, 1/4, 0], [0, 0, 1/8]]. Transposing moves -1/8 to
    // row 1 of column 0, which is index 1 in this column-major list.
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(mat_normal[i], want[i]) << i;
}

TEST(Mat, DegenerateArgumentsStoreNonFiniteValues) {
    // Left equals right, so 2 / (right - left) divides by zero and the infinite result is stored
    // as it is.
    mat_ortho(1.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    EXPECT_TRUE(std::isinf(mat_projection[0]));
    std::memset(mat_modelview, 0, sizeof mat_modelview);
    // An all-zero modelview has no inverse, and the stored result comes out non-finite.
    mat_update_normal_matrix();
    EXPECT_FALSE(std::isfinite(mat_normal[0]));
}
