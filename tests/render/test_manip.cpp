// Manipulators on instance lists built by hand (buffer objects off), and the
// manipulator step's value reading and target lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "content/genmesh.h"
#include "database/cosine.h"
#include "render/mat.h"
#include "render/render.h"
#include "render/render_scene.h"

namespace {

// NaN input for the count and angle rows.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Inst {
    // Nine floats per instance, laid out as `at` builds them: position x, y, z, then rotation,
    // then scale.
    float v[9];
};

// One instance at (x, y, z), no rotation, unit scale.
Inst at(float x, float y, float z) { return Inst{{x, y, z, 0, 0, 0, 1, 1, 1}}; }

// A heap list in the layout the manipulators take: `counted` is 0 and `budget` is null. Items
// always get room for at least one instance, so an empty list still has a buffer.
InstanceList* make_list(const std::vector<Inst>& insts) {
    InstanceList* list = static_cast<InstanceList*>(std::malloc(sizeof(InstanceList)));
    list->count = static_cast<uint32_t>(insts.size());
    list->counted = 0;
    list->budget = nullptr;
    list->items = static_cast<float*>(std::malloc(9 * sizeof(float) * (insts.empty() ? 1 : insts.size())));
    for (size_t i = 0; i < insts.size(); ++i) std::memcpy(&list->items[9 * i], insts[i].v, sizeof insts[i].v);
    return list;
}

// Copies the instances out and frees the returned list; a null list gives no instances.
std::vector<Inst> take(InstanceList* list) {
    std::vector<Inst> out;
    if (!list) return out;
    for (uint32_t i = 0; i < list->count; ++i) {
        Inst in;
        std::memcpy(in.v, &list->items[9 * i], sizeof in.v);
        out.push_back(in);
    }
    render_free_instance_list(list);
    return out;
}

std::vector<Inst> apply(const std::vector<Inst>& insts, uint8_t kind, std::vector<float> values, Mesh* mesh = nullptr,
                        const Mesh* target = nullptr) {
    // Values are padded with zeros to the sixteen a manipulator has.
    values.resize(16, 0.0f);
    return take(render_apply_manipulator(make_list(insts), kind, values.data(), mesh, 0, target));
}

// How many instances a step makes, without copying them out.
uint32_t count_after(const std::vector<Inst>& insts, uint8_t kind, std::vector<float> values) {
    values.resize(16, 0.0f);
    InstanceList* list = render_apply_manipulator(make_list(insts), kind, values.data(), nullptr, 0, nullptr);
    // A null list is reported as 0xFFFFFFFF so it cannot pass for a real count of 0.
    uint32_t n = list ? list->count : 0xFFFFFFFFu;
    render_free_instance_list(list);
    return n;
}

void expect_inst(const Inst& got, const Inst& want) {
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(got.v[k], want.v[k]) << "component " << k;
}

// A mesh over caller-owned arrays; the caller frees what the manipulators
// cache in it.
struct TestMesh {
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    Mesh mesh;
    explicit TestMesh(std::vector<float> p, std::vector<uint16_t> idx = {}) : positions(p), indices(idx) {
        // Normals are all 9, so a test can see whether a step wrote into the mesh.
        normals.assign(positions.size(), 9.0f);
        std::memset(&mesh, 0, sizeof mesh);
        mesh.positions = positions.data();
        mesh.normals = normals.data();
        mesh.indices = indices.empty() ? nullptr : indices.data();
        // Three floats per vertex.
        mesh.vertex_count = static_cast<uint16_t>(positions.size() / 3);
        mesh.index_count = static_cast<uint32_t>(indices.size());
    }
    ~TestMesh() {
        // The centroid and line indices are allocated by the manipulators and cached in the mesh.
        std::free(mesh.centroid);
        std::free(mesh.line_indices);
    }
};

// Frees the noise buffers and zeroes their VBO names so the next noise step starts from the mesh
// again.
void release_noise() {
    std::free(render_noise_positions);
    std::free(render_noise_normals);
    render_noise_positions = nullptr;
    render_noise_normals = nullptr;
    render_noise_vbos[0] = render_noise_vbos[1] = 0;
}

struct ManipNoise : ::testing::Test {
    void SetUp() override {
        // The noise step reads `cosine_table`, so the table must exist before it runs.
        cosine_build_table();
        release_noise();
    }
    void TearDown() override {
        release_noise();
        cosine_free_table();
    }
};

}  // namespace

TEST(ManipApply, GridCountsWithCFastest) {
    // Counts 2, 1 and 3 on the three axes with unit steps: 6 instances, with the last index
    // changing fastest.
    std::vector<Inst> got = apply({at(0, 0, 0)}, MANIP_GRID, {2, 1, 3, 1, 1, 1});
    ASSERT_EQ(got.size(), 6u);
    const float want[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expect_inst(got[i], at(want[i][0], want[i][1], want[i][2]));
    }
}

TEST(ManipApply, GridStepsPositionRotationAndScalePerIndex) {
    // Two source instances, a 2 x 2 x 2 grid: instance (a, b, c) of source s
    // is s + (3a, 4b, 5c | 6a, 7b, 8c | 9a, 10b, 11c) / 10.
    std::vector<float> v = {2, 2, 2, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f};
    // For example, instance (1, 0, 1) of s0 has position (1.3, 2, 3.5), rotation (10.6, 20, 30.8)
    // and scale (1.9, 2, 4.1).
    Inst s0 = {{1, 2, 3, 10, 20, 30, 1, 2, 3}};
    Inst s1 = {{-1, -2, -3, 0, 0, 0, 0.5f, 0.5f, 0.5f}};
    std::vector<Inst> got = apply({s0, s1}, MANIP_GRID, v);
    ASSERT_EQ(got.size(), 16u);
    size_t i = 0;
    for (const Inst& s : {s0, s1}) {
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c) {
                    SCOPED_TRACE(testing::Message() << i);
                    const int idx[3] = {a, b, c};
                    Inst want = s;
                    for (int k = 0; k < 9; ++k) want.v[k] = s.v[k] + v[3 + k] * static_cast<float>(idx[k % 3]);
                    expect_inst(got[i++], want);
                }
    }
}

TEST(ManipApply, CountsFromValues) {
    // The copies a row makes of one instance for value 0; a grid's count on
    // each axis follows the same rule.
    struct Row {
        float value;
        uint32_t copies;
    };
    // A fractional count is truncated (2.9 gives 2). Counts below 1, NaN, infinities and anything
    // above `RENDER_MAX_INSTANCES` give no copies; the cap itself is allowed.
    const Row rows[] = {{2.9f, 2},
                        {1.0f, 1},
                        {0.99f, 0},
                        {0.0f, 0},
                        {-1.0f, 0},
                        {kNaN, 0},
                        {-std::numeric_limits<float>::infinity(), 0},
                        {std::numeric_limits<float>::infinity(), 0},
                        {1e10f, 0},
                        {3e9f, 0},
                        {static_cast<float>(RENDER_MAX_INSTANCES) + 1.0f, 0},
                        {static_cast<float>(RENDER_MAX_INSTANCES), RENDER_MAX_INSTANCES}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "value " << row.value);
        EXPECT_EQ(count_after({at(0, 0, 0)}, MANIP_ARRAY, {row.value}), row.copies);
        // For a grid, the value is the middle axis's count, with the other two axes at 1.
        EXPECT_EQ(count_after({at(0, 0, 0)}, MANIP_GRID, {1, row.value, 1}), row.copies);
    }
}

TEST(ManipApply, InstanceTotalsAreCapped) {
    // Products that wrap 32 or 64 bits, or just pass the cap, give no
    // instances; the cap itself is allowed.
    struct Row {
        std::vector<Inst> source;
        std::vector<float> grid;
        uint32_t want;
    };
    // 1024 x 1024 reaches the cap exactly, and 2 sources x 1024 x 512 does too. 2 x 1024 x 1024
    // exceeds it. An empty source gives 0 whatever the grid.
    const Row rows[] = {{{at(0, 0, 0)}, {1e9f, 1e9f, 1e9f}, 0},
                        {{at(0, 0, 0)}, {65536, 65536, 1}, 0},  // 2^32: wraps to 0 in 32 bits
                        {{at(0, 0, 0)}, {65536, 65537, 1}, 0},  // wraps to 65536 in 32 bits
                        {{at(0, 0, 0)}, {1024, 1024, 1}, RENDER_MAX_INSTANCES},
                        {{at(0, 0, 0), at(1, 1, 1)}, {1024, 512, 1}, RENDER_MAX_INSTANCES},
                        {{at(0, 0, 0), at(1, 1, 1)}, {1024, 1024, 1}, 0},
                        {{}, {1e9f, 1e9f, 1e9f}, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.grid[0] << " x " << row.grid[1] << " x " << row.source.size());
        std::vector<float> v = row.grid;
        v.resize(16, 0.0f);
        InstanceList* got = render_apply_manipulator(make_list(row.source), MANIP_GRID, v.data(), nullptr, 0, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->count, row.want);
        if (got->count) {
            Inst last;
            // All step values are zero, so every copy equals its source, and the last one copies
            // the last source.
            std::memcpy(last.v, &got->items[9 * (static_cast<size_t>(got->count) - 1)], sizeof last.v);
            expect_inst(last, row.source.back());
        }
        render_free_instance_list(got);
    }
    // A row of many copies of many instances.
    std::vector<Inst> many(4096, at(0, 0, 0));
    // 4096 x 256 equals the cap; one copy more passes it.
    EXPECT_EQ(count_after(many, MANIP_ARRAY, {257}), 0u);
    EXPECT_EQ(count_after(many, MANIP_ARRAY, {256}), RENDER_MAX_INSTANCES);
}

TEST(ManipApply, ArrayStepsEveryComponent) {
    // Value 0 is the copy count and values 1..9 are per-component steps: copy j of s is s + j x
    // step.
    std::vector<float> v = {3, 1, 2, 3, 10, 20, 30, 0.1f, 0.2f, -0.5f};
    Inst s0 = {{1, 1, 1, 5, 5, 5, 1, 1, 1}};
    Inst s1 = {{0, 0, 0, 0, 0, 0, 2, 2, 2}};
    std::vector<Inst> got = apply({s0, s1}, MANIP_ARRAY, v);
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Inst& s = i < 3 ? s0 : s1;
        float j = static_cast<float>(i % 3);
        Inst want;
        for (int k = 0; k < 9; ++k) want.v[k] = s.v[k] + v[k + 1] * j;
        expect_inst(got[i], want);
    }
    expect_inst(got[0], s0);                    // copy 0 is the source
    // s0's z scale of 1 plus 2 x -0.5 gives 0.
    EXPECT_FLOAT_EQ(got[2].v[8], 1.0f - 1.0f);  // third copy: scale 1.0 smaller
}

TEST(ManipApply, EmptyListStaysEmptyThroughLaterSteps) {
    TestMesh m({1, 0, 0, 3, 0, 0});
    InstanceList* list = make_list({at(0, 0, 0)});
    // A count of -1 empties the list.
    float none[16] = {-1};
    list = render_apply_manipulator(list, MANIP_ARRAY, none, &m.mesh, 0, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0u);
    float grid[16] = {2, 2, 2, 1, 1, 1};
    float push[16] = {1};
    // Each of these kinds keeps an empty list empty and still returns a list.
    for (int kind : {0, 1, 4, 3, 9}) {
        list = render_apply_manipulator(list, static_cast<uint8_t>(kind), kind == MANIP_PUSH ? push : grid, &m.mesh, 0,
                                        &m.mesh);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 0u) << "kind " << int(kind);
    }
    render_free_instance_list(list);
}

TEST(ManipApply, OtherKindsPassInstancesThrough) {
    TestMesh m({1, 2, 3});
    std::vector<Inst> src = {at(1, 2, 3), Inst{{4, 5, 6, 7, 8, 9, 1, 2, 3}}};
    // These kinds return their instances unchanged and never compute a centroid.
    for (int kind : {5, 7, 200, 255}) {
        SCOPED_TRACE(kind);
        std::vector<Inst> got = apply(src, static_cast<uint8_t>(kind), {5, 5, 5, 5, 5, 5, 5, 5, 5}, &m.mesh, &m.mesh);
        ASSERT_EQ(got.size(), 2u);
        expect_inst(got[0], src[0]);
        expect_inst(got[1], src[1]);
    }
    EXPECT_EQ(m.mesh.centroid, nullptr);
}

TEST(ManipApply, CloneOntoTargetVertices) {
    mat_reset();
    // A cube's eight corners; the matrix T(1, 2, 3) Rz(90) S(2, 1, 1) maps
    // (x, y, z) to (1 - y, 2 + 2x, 3 + z).
    std::vector<float> corners;
    for (int k = 0; k < 8; ++k) {
        corners.push_back(static_cast<float>(k & 1));
        corners.push_back(static_cast<float>((k >> 1) & 1));
        corners.push_back(static_cast<float>((k >> 2) & 1));
    }
    TestMesh target(corners);
    // Values 0..2, 3..5 and 6..8 build the matrix from translation, rotation and scale. Values
    // 9..11 add k times themselves to the rotation of the copy on vertex k.
    std::vector<float> v = {1, 2, 3, 0, 0, 90, 2, 1, 1, 1, 2, 3};
    Inst s0 = {{10, 0, 0, 5, 6, 7, 0.5f, 0.25f, 2}};
    Inst s1 = {{0, 20, 0, 0, 0, 0, 1, 1, 1}};
    std::vector<Inst> got = apply({s0, s1}, MANIP_CLONE_VERTICES, v, nullptr, &target.mesh);
    ASSERT_EQ(got.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const Inst& s = i < 8 ? s0 : s1;
        const float* p = &corners[3 * (i % 8)];
        const float k = static_cast<float>(i % 8);
        // For example, i = 1 is corner (1, 0, 0) of s0: position (11, 4, 3) and rotation (6, 8,
        // 100), with s0's scale kept.
        Inst want = {{1 - p[1] + s.v[0], 2 + 2 * p[0] + s.v[1], 3 + p[2] + s.v[2], s.v[3] + 0 + k * 1,
                      s.v[4] + 0 + k * 2, s.v[5] + 90 + k * 3, s.v[6], s.v[7], s.v[8]}};
        for (int c = 0; c < 9; ++c) EXPECT_NEAR(got[i].v[c], want.v[c], 1e-5f) << "component " << c;
    }
    // The step leaves its matrix in mat_manipulator.
    EXPECT_NEAR(mat_manipulator[12], 1.0f, 1e-6f);
    EXPECT_NEAR(mat_manipulator[1], 2.0f, 1e-6f);
    EXPECT_NEAR(mat_manipulator[4], -1.0f, 1e-6f);

    // No target: the instances pass through; a target without vertices
    // leaves none.
    std::vector<Inst> same = apply({s0, s1}, MANIP_CLONE_VERTICES, v, nullptr, nullptr);
    ASSERT_EQ(same.size(), 2u);
    expect_inst(same[1], s1);
    TestMesh empty({});
    EXPECT_EQ(apply({s0, s1}, MANIP_CLONE_VERTICES, v, nullptr, &empty.mesh).size(), 0u);
}

TEST(ManipApply, PushAlongCachedCentroid) {
    // The mean of the four vertices is (4 / 4, 0 / 4, -4 / 4) = (1, 0, -1).
    TestMesh m({0, 0, 0, 2, 0, -2, 1, 1, -1, 1, -1, -1});  // mean (1, 0, -1)
    Inst s0 = {{0, 0, 0, 1, 2, 3, 4, 5, 6}};
    std::vector<Inst> got = apply({s0, at(1, 1, 1)}, MANIP_PUSH, {2}, &m.mesh);
    ASSERT_EQ(got.size(), 2u);
    // Value 2 moves each position by twice the centroid; rotation and scale are untouched.
    expect_inst(got[0], Inst{{2, 0, -2, 1, 2, 3, 4, 5, 6}});
    expect_inst(got[1], at(3, 1, -1));
    ASSERT_NE(m.mesh.centroid, nullptr);
    const float* cached = m.mesh.centroid;
    EXPECT_FLOAT_EQ(cached[0], 1.0f);
    EXPECT_FLOAT_EQ(cached[1], 0.0f);
    EXPECT_FLOAT_EQ(cached[2], -1.0f);

    // A changed mesh keeps its first centroid.
    for (float& p : m.positions) p += 10.0f;
    // The cached centroid is used, not the moved positions: -1 x (1, 0, -1) = (-1, 0, 1).
    got = apply({at(0, 0, 0)}, MANIP_PUSH, {-1}, &m.mesh);
    ASSERT_EQ(got.size(), 1u);
    expect_inst(got[0], at(-1, 0, 1));
    EXPECT_EQ(m.mesh.centroid, cached);

    // No vertices: 0 x (1 / 0) is not a number.
    TestMesh empty({});
    got = apply({at(0, 0, 0)}, MANIP_PUSH, {1}, &empty.mesh);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::isnan(got[0].v[0]));
    EXPECT_TRUE(std::isnan(got[0].v[2]));
    // Scale is untouched even though the positions are NaN.
    EXPECT_FLOAT_EQ(got[0].v[6], 1.0f);
}

TEST_F(ManipNoise, AmplitudeZeroKeepsPositionsAndRecomputesNormals) {
    // Two triangles of a tilted quad; the mesh's normals hold 9s.
    TestMesh m({0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1}, {0, 1, 2, 0, 2, 3});
    // Amplitude 0 leaves positions as they are, but the step still writes copies of them and fresh
    // normals.
    std::vector<Inst> got = apply({at(1, 2, 3), at(4, 5, 6)}, MANIP_NOISE, {0.3f, 0.0f, 2.0f}, &m.mesh);
    ASSERT_EQ(got.size(), 2u);
    expect_inst(got[1], at(4, 5, 6));
    ASSERT_NE(render_noise_positions, nullptr);
    ASSERT_NE(render_noise_normals, nullptr);
    // With buffer objects off, no VBOs are made.
    EXPECT_EQ(render_noise_vbos[0], 0u);
    EXPECT_EQ(render_noise_vbos[1], 0u);
    for (size_t i = 0; i < m.positions.size(); ++i) EXPECT_EQ(render_noise_positions[i], m.positions[i]) << i;
    // Both faces have the normal (0, -1, 1) / sqrt 2.
    const float h = 1.0f / std::sqrt(2.0f);
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(render_noise_normals[3 * v], 0.0f, 1e-6f);
        EXPECT_NEAR(render_noise_normals[3 * v + 1], -h, 1e-6f);
        EXPECT_NEAR(render_noise_normals[3 * v + 2], h, 1e-6f);
    }
    // The mesh itself is untouched.
    for (float n : m.normals) EXPECT_EQ(n, 9.0f);
}

TEST_F(ManipNoise, RipplesAddUp) {
    std::vector<float> p = {0.1f, 0.2f, 0.3f, -0.7f, 1.5f, 2.25f, 3.0f, -4.0f, 0.0f};
    TestMesh m(p, {0, 1, 2});
    const float phase = 0.4f, amplitude = 0.25f, frequency = 1.5f;
    apply({at(0, 0, 0)}, MANIP_NOISE, {phase, amplitude, frequency}, &m.mesh);
    ASSERT_NE(render_noise_positions, nullptr);
    float* first = render_noise_positions;
    std::vector<double> want(p.begin(), p.end());
    // Each coordinate x moves by amplitude x cos(frequency x x + phase). The tolerance allows for
    // the angle being quantised to table steps.
    for (double& x : want) x += amplitude * std::cos(frequency * x + phase);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(render_noise_positions[i], want[i], 2e-3) << i;

    // A second step on the same object ripples the rippled copy.
    apply({at(0, 0, 0)}, MANIP_NOISE, {phase, amplitude, frequency}, &m.mesh);
    // The same buffer is reused, and the second ripple starts from the first one's output, so the
    // tolerance doubles.
    EXPECT_EQ(render_noise_positions, first);
    for (double& x : want) x += amplitude * std::cos(frequency * x + phase);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(render_noise_positions[i], want[i], 4e-3) << i;
    // The mesh's own positions never change.
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(m.positions[i], p[i]);
}

TEST_F(ManipNoise, QuantisesTheAngle) {
    // Frequency and phase 0 read table entry 4096 (cos 0 = 1): every
    // coordinate moves by exactly the amplitude, each step again. An angle
    // outside the 32-bit step range reads entry 4096 too.
    struct Row {
        float phase, amplitude, frequency;
    };
    const Row rows[] = {{0.0f, 0.5f, 0.0f}, {0.0f, -0.25f, 1e30f}, {kNaN, 0.125f, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.amplitude);
        release_noise();
        std::vector<float> p = {1, -2, 3, 0.5f, 0.25f, -8};
        TestMesh m(p, {0, 1, 0});
        for (int step = 1; step <= 2; ++step) {
            apply({at(0, 0, 0)}, MANIP_NOISE, {row.phase, row.amplitude, row.frequency}, &m.mesh);
            for (size_t i = 0; i < p.size(); ++i)
                EXPECT_EQ(render_noise_positions[i], p[i] + static_cast<float>(step) * row.amplitude) << i;
        }
    }
    // A quarter turn of phase (1.5707963 rad: table step 1024) with
    // frequency 0 reads cos(1024 / 4096 turn), entry 5120.
    release_noise();
    TestMesh m({2, 2, 2}, {0, 0, 0});
    apply({at(0, 0, 0)}, MANIP_NOISE, {1.5708f, 1.0f, 0.0f}, &m.mesh);
    EXPECT_EQ(render_noise_positions[0], 2.0f + cosine_table[4096 + 1024]);
    // And a negative angle: -2.5 rad is step -1629 (trunc of -1629.7).
    release_noise();
    apply({at(0, 0, 0)}, MANIP_NOISE, {-2.5f, 1.0f, 0.0f}, &m.mesh);
    EXPECT_EQ(render_noise_positions[0], 2.0f + cosine_table[4096 - 1629]);
}

TEST_F(ManipNoise, OnAMeshWithoutVerticesMakesNoCopies) {
    TestMesh m({});
    // An empty mesh gets no noise buffers, and the instance passes through.
    std::vector<Inst> got = apply({at(1, 1, 1)}, MANIP_NOISE, {0, 1, 1}, &m.mesh);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(render_noise_positions, nullptr);
    EXPECT_EQ(render_noise_normals, nullptr);
}

TEST(ManipStep, ValuesReadPerKindAndObjectType) {
    // Sixteen dynamic values, each its own Variable: the ones evaluated are
    // those whose cache took the object time.
    HandlePool* variables = pool_create(sizeof(Variable));
    HandlePool* models = pool_create(sizeof(Mesh));
    HandlePool* genmeshes = pool_create(sizeof(Genmesh));
    Demo demo = {};
    demo.variables = variables;
    demo.models = models;
    demo.genmeshes = genmeshes;
    Manipulator manip;
    std::memset(&manip, 0, sizeof manip);
    // Both mask bytes set mark all sixteen values as dynamic.
    manip.dynamic_mask[0] = manip.dynamic_mask[1] = 0xFF;
    for (int j = 0; j < 16; ++j) {
        uint16_t slot = pool_add(variables);
        Variable* var = pool_item<Variable>(slot, variables);
        var->segment_count = 1;
        // One long constant segment, so every evaluation gives 0.
        var->segment_length[0] = 1000000;
        var->segment_params[0][0] = 0.0f;  // every value 0: counts of 0
        manip.values[j].slot = slot;
    }
    struct Row {
        uint8_t kind, object_type;
        int values;
    };
    // How many leading values each kind reads for each object type. For example, a push or an
    // unknown kind reads 1 value on a model or text but 9 on a genmesh.
    const Row rows[] = {{MANIP_GRID, OBJECT_MODEL, 12},
                        {MANIP_ARRAY, OBJECT_TEXT, 10},
                        {MANIP_NOISE, OBJECT_MODEL, 3},
                        {MANIP_CLONE_VERTICES, OBJECT_MODEL, 12},
                        {MANIP_PUSH, OBJECT_MODEL, 1},
                        {7, OBJECT_MODEL, 1},
                        {7, OBJECT_TEXT, 1},
                        {MANIP_GRID, OBJECT_GENMESH, 12},
                        {MANIP_NOISE, OBJECT_GENMESH, 3},
                        {MANIP_CLONE_VERTICES, OBJECT_GENMESH, 12},
                        {MANIP_PUSH, OBJECT_GENMESH, 9},
                        {7, OBJECT_GENMESH, 9}};
    cosine_build_table();
    TestMesh m({1, 2, 3}, {0, 0, 0});
    uint32_t time = 50;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << " type " << int(row.object_type));
        manip.type = row.kind;
        // A new time per row, so a matching `cache_time` proves the value was evaluated in this
        // row.
        ++time;
        InstanceList* list =
            render_manipulator_step(make_list({at(0, 0, 0)}), &manip, row.object_type, &m.mesh, &demo, time, 0);
        render_free_instance_list(list);
        // Noise steps allocate shared buffers, which are released after every row.
        release_noise();
        for (int j = 0; j < 16; ++j) {
            const Variable* var = pool_item<Variable>(manip.values[j].slot, variables);
            EXPECT_EQ(var->cache_time == static_cast<int32_t>(time), j < row.values) << "value " << j;
        }
    }
    cosine_free_table();
    pool_destroy(variables);
    pool_destroy(models);
    pool_destroy(genmeshes);
}

TEST(ManipStep, CloneTargetFromEitherPool) {
    mat_reset();
    HandlePool* variables = pool_create(sizeof(Variable));
    HandlePool* models = pool_create(sizeof(Mesh));
    HandlePool* genmeshes = pool_create(sizeof(Genmesh));
    Demo demo = {};
    demo.variables = variables;
    demo.models = models;
    demo.genmeshes = genmeshes;
    float two[6] = {0, 0, 0, 5, 0, 0};
    float three[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    uint16_t model = pool_add(models);
    Mesh* mm = pool_item<Mesh>(model, models);
    mm->positions = two;
    mm->vertex_count = 2;
    // An extra genmesh is added first, so the genmesh's slot differs from the model's.
    pool_add(genmeshes);
    uint16_t gen = pool_add(genmeshes);
    Genmesh* g = pool_item<Genmesh>(gen, genmeshes);
    g->mesh.positions = three;
    g->mesh.vertex_count = 3;
    Manipulator manip;
    std::memset(&manip, 0, sizeof manip);
    manip.type = MANIP_CLONE_VERTICES;
    // Unit scale and no rotation or translation, so each copy lands on a target vertex: the last x
    // is 5 for the model's two vertices and 2 for the genmesh's three.
    manip.values[6].f = manip.values[7].f = manip.values[8].f = 1.0f;
    struct Row {
        uint16_t slot;
        uint8_t model_type;
        uint32_t count;
        float last_x;
    };
    // A slot of 0, or one that names nothing, passes the instance through.
    const Row rows[] = {{model, 0, 2, 5}, {gen, 1, 3, 2}, {gen, 7, 3, 2}, {0, 0, 1, 0},
                        {0, 1, 1, 0},     {99, 0, 1, 0},  {99, 1, 1, 0},  {gen, 0, 1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.slot << " type " << int(row.model_type));
        manip.model = row.slot;
        manip.model_type = row.model_type;
        // The result does not depend on the type of the object the manipulator belongs to.
        for (uint8_t object_type : {OBJECT_MODEL, OBJECT_GENMESH}) {
            std::vector<Inst> got =
                take(render_manipulator_step(make_list({at(0, 0, 0)}), &manip, object_type, nullptr, &demo, 1, 0));
            ASSERT_EQ(got.size(), row.count);
            EXPECT_FLOAT_EQ(got.back().v[0], row.last_x);
        }
    }
    pool_destroy(variables);
    pool_destroy(models);
    pool_destroy(genmeshes);
}
