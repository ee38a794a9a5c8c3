// The mesh helpers shared by the Genmesh generators and the manipulators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "content/genmesh.h"
#include "render/mat.h"

namespace {

struct Normals {
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    Mesh mesh;
    Normals(std::vector<float> p, std::vector<uint16_t> idx) : positions(p), indices(idx) {
        normals.assign(positions.size(), 7.0f);
        std::memset(&mesh, 0, sizeof mesh);
        mesh.positions = positions.data();
        mesh.normals = normals.data();
        mesh.indices = indices.data();
        mesh.vertex_count = static_cast<uint16_t>(positions.size() / 3);
        mesh.index_count = static_cast<uint32_t>(indices.size());
        genmesh_smooth_normals(&mesh);
    }
    void expect(int v, float x, float y, float z) const {
        EXPECT_NEAR(normals[3 * v], x, 1e-6f) << "vertex " << v;
        EXPECT_NEAR(normals[3 * v + 1], y, 1e-6f) << "vertex " << v;
        EXPECT_NEAR(normals[3 * v + 2], z, 1e-6f) << "vertex " << v;
    }
};

}  // namespace

TEST(GenmeshMesh, SmoothNormalsOfOneTriangle) {
    Normals n({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    for (int v = 0; v < 3; ++v) n.expect(v, 0, 0, 1);
    Normals flipped({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1});
    for (int v = 0; v < 3; ++v) flipped.expect(v, 0, 0, -1);
}

TEST(GenmeshMesh, SmoothNormalsAverageFacesWithoutRenormalising) {
    // A fold along the x axis: one face in z = 0 (normal +z), one in y = 0
    // (normal +y). Shared vertices get the mean (0, 0.5, 0.5), length 0.71;
    // a vertex of one face keeps that face's normal; a vertex of no face
    // gets (0, 0, 0).
    Normals n({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}, {0, 1, 2, 0, 3, 1});
    n.expect(0, 0, 0.5f, 0.5f);
    n.expect(1, 0, 0.5f, 0.5f);
    n.expect(2, 0, 0, 1);
    n.expect(3, 0, 1, 0);
    n.expect(4, 0, 0, 0);
}

TEST(GenmeshMesh, SmoothNormalsKeepShortFaceNormalsUnscaled) {
    // A sliver of cross product 0.0005 (below 0.001) adds it as it is.
    Normals n({0, 0, 0, 0.05f, 0, 0, 0, 0.01f, 0}, {0, 1, 2});
    for (int v = 0; v < 3; ++v) n.expect(v, 0, 0, 0.05f * 0.01f);
    // Just above the limit the normal is made unit length.
    Normals m({0, 0, 0, 0.1f, 0, 0, 0, 0.02f, 0}, {0, 1, 2});
    for (int v = 0; v < 3; ++v) m.expect(v, 0, 0, 1);
}

TEST(GenmeshMesh, SmoothNormalsCountEveryUse) {
    // The same triangle twice: each vertex's count is 2, the mean is the
    // face normal. A trailing index that is no whole triangle is ignored.
    Normals n({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2, 0, 1, 2, 1});
    for (int v = 0; v < 3; ++v) n.expect(v, 0, 0, 1);
}

TEST(GenmeshMesh, SmoothNormalsSkipTrianglesPastTheVertices) {
    Normals n({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 3, 65535, 0, 1});
    for (int v = 0; v < 3; ++v) n.expect(v, 0, 0, 1);
}

TEST(GenmeshMesh, TransformPointsByManipulatorMatrix) {
    mat_reset();
    std::memcpy(mat_manipulator, mat_identity, sizeof mat_manipulator);
    mat_translate_manipulator(1, 2, 3);
    const float points[6] = {0, 0, 0, 1, -1, 2};
    float* out = genmesh_transform_points(points, 2, mat_manipulator);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], 2.0f);
    EXPECT_EQ(out[4], 1.0f);
    EXPECT_EQ(out[5], 5.0f);
    std::free(out);

    // Every element of the upper three rows: (x, y, z) -> M (x, y, z, 1).
    for (int i = 0; i < 16; ++i) mat_manipulator[i] = static_cast<float>(i + 1);
    const float p[3] = {1, 10, 100};
    out = genmesh_transform_points(p, 1, mat_manipulator);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 1 * 1 + 10 * 5 + 13 + 100 * 9);
    EXPECT_EQ(out[1], 1 * 2 + 10 * 6 + 14 + 100 * 10);
    EXPECT_EQ(out[2], 1 * 3 + 10 * 7 + 15 + 100 * 11);
    std::free(out);

    float* none = genmesh_transform_points(points, 0, mat_manipulator);
    EXPECT_NE(none, nullptr);
    std::free(none);
    std::memcpy(mat_manipulator, mat_identity, sizeof mat_manipulator);
}
