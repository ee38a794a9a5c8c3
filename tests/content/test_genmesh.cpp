// Genmesh generators: creation, the per-type rebuilds, parameter evaluation
// and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "content/genmesh.h"
#include "content/tunnel.h"
#include "database/pool.h"
#include "database/cosine.h"
#include "database/variable.h"

namespace {

const float K = 651.8986469f;

// One Genmesh outside any pool.
struct Gen {
    uint8_t type;
    void* state = nullptr;
    Mesh mesh;
    // The constructor builds the cosine table before any generator runs, since several expected
    // values below are computed through cosine_at; the 0x5A fill makes any pointer that create
    // leaves alone non-null.
    explicit Gen(uint8_t t) : type(t) {
        cosine_build_table();
        std::memset(&mesh, 0x5A, sizeof mesh);  // create must set every field it owns
        genmesh_create(type, &state, &mesh);
    }
    // Frees with the same type that created the state, so each test releases the generator's state
    // and arrays even when an ASSERT ends it early.
    ~Gen() { genmesh_free(type, &state, &mesh); }
    // The parameter list is taken by value and padded to 32 zeros, so run({p0}) leaves p1, p2 and
    // p3 at 0.0 and the generator can read any of the first 32 parameters.
    void run(std::vector<float> v) {
        v.resize(32, 0.0f);
        genmesh_generate(type, v.data(), &state, &mesh);
    }
    // Positions are interleaved x, y, z, so y of vertex 2 is positions[7].
    float y(uint32_t n) const { return mesh.positions[3 * n + 1]; }
};

// A triangle list is well formed when its length is a multiple of 3, its array exists when it is
// non-empty and every entry names an existing vertex; the ASSERTs end only this helper, not the
// calling test.
void expect_indices_in_range(const Mesh& m) {
    ASSERT_EQ(m.index_count % 3, 0u);
    if (m.index_count) {
        ASSERT_NE(m.indices, nullptr);
    }
    for (uint32_t i = 0; i < m.index_count; ++i) ASSERT_LT(m.indices[i], m.vertex_count) << "index " << i;
}

// The water simulation, written out once more to check the generator.
struct WaterModel {
    // Three 30 x 30 grids of heights, indexed 30 * row + column; the generator's state is compared
    // with them cell by cell.
    int32_t oldest[900] = {}, previous[900] = {}, newest[900] = {};
    // The integer time at which the last step was taken or to which the clock was resynchronised.
    int32_t step = 0;
    void advance() {
        // The buffers rotate: oldest takes previous, previous takes the old newest, and newest
        // takes the old previous, which the update then reads as the value two steps back.
        std::memcpy(oldest, previous, sizeof oldest);
        int32_t old_newest[900];
        std::memcpy(old_newest, newest, sizeof newest);
        std::memcpy(newest, previous, sizeof newest);
        std::memcpy(previous, old_newest, sizeof previous);
        // Rows 1 to 28 only, so n - 30 and n + 30 stay inside the 900 cells; columns 0 and 29 are
        // computed with neighbours from the adjacent row and cleared afterwards.
        for (int n = 30; n <= 869; ++n) {
            // Half the sum of the four neighbours minus the value two steps back: neighbours
            // summing to 18 over a zero cell give 9.
            int32_t v = ((previous[n - 1] + previous[n + 1] + previous[n - 30] + previous[n + 30]) >> 1) - newest[n];
            // Damping subtracts v >> 5, which rounds towards minus infinity: 9 stays 9, while -42
            // loses -2 and becomes -40.
            v = v - (v >> 5);
            // Only upward values are capped: 9 becomes 4, and negative values are kept as they
            // are.
            newest[n] = v >= 5 ? 4 : v;
        }
        // The first and last column of every row are forced to 0 after the update, including cells
        // that neighbour a raised edge.
        for (int r = 0; r < 30; ++r) newest[30 * r] = newest[30 * r + 29] = 0;
        const int32_t drops[4] = {-6, -5, -6, -5};
        for (int d = 0; d < 4; ++d) {
            // u lies in [0, 1], so 900 u can reach 900 when rand() returns RAND_MAX, and that
            // index is held at 899; each step consumes four numbers from rand().
            float u = static_cast<float>(rand()) / static_cast<float>(RAND_MAX);
            int i = static_cast<int>(900.0f * u);
            previous[i > 899 ? 899 : i] = drops[d];
        }
    }
    // Returns whether a simulation step was taken.
    bool feed(float t) {
        // A clock 2 or more away on either side resynchronises without a step: from step 4, t =
        // 7.3 sets step 7 and, being below 8, does not step; from step 8, t = 6.5 is only 1.5
        // behind and changes nothing.
        if (t >= step + 2 || t <= step - 2) step = static_cast<int32_t>(t);
        if (t >= step + 1) {
            advance();
            // The step is set to trunc(t), not step + 1: from step 3, t = 4.95 steps once and
            // records 4.
            step = static_cast<int32_t>(t);
            return true;
        }
        return false;
    }
    float height(int n, float t) const {
        // f is the distance from the last step; a clock behind the step can make it exceed 1 and
        // only its fraction is kept: step 8 and t = 6.5 give 1.5, then 0.5.
        float f = std::fabs(t - static_cast<float>(step));
        if (f > 1.0f) f = f - std::trunc(f);
        // At f = 0 the height is 0.1 (previous + oldest); at f = 1 it is 0.1 (newest + previous).
        return 0.2f * (0.5f * f * static_cast<float>(newest[n]) + 0.5f * static_cast<float>(previous[n]) +
                       0.5f * (1.0f - f) * static_cast<float>(oldest[n]));
    }
};

// A one-segment linear Variable with value slope * t + offset, as the update test relies on:
// linear(0.5, 1) gives 126 at t = 250.
Variable linear(float slope, float offset) {
    Variable v;
    std::memset(&v, 0, sizeof v);
    v.type = VAR_LINEAR;
    v.segment_count = 1;
    v.segment_type[0] = VAR_LINEAR;
    v.segment_length[0] = 0xFFFFFFFFu;
    v.segment_params[0][0] = slope;
    v.segment_params[0][1] = offset;
    v.cache_time = -1;
    return v;
}

}  // namespace

// The count is 1 for types 0 and 1 and for unknown types such as 5 and 255, then 2, 3 and 4 for
// types 2, 3 and 4.
TEST(Genmesh, ParamCounts) {
    const struct {
        uint8_t type;
        uint32_t count;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {255, 1}};
    for (const auto& c : cases) EXPECT_EQ(genmesh_param_count(c.type), c.count) << int(c.type);
    // The raw table gives 2 at index 0 where the function gives 1 for type 0, so the function does
    // not read the table at the type itself; callers go through genmesh_param_count.
    EXPECT_EQ(genmesh_param_counts[0], 2);
    EXPECT_EQ(genmesh_param_counts[2], 4);
}

TEST(Genmesh, CreateMakesTheArraysOfEachType) {
    // Water and wave start as a 30 x 30 grid of 900 vertices with 2 * 29 * 29 = 1682 triangles
    // (5046 indices); the spiral fan has 256 vertices and 255 triangles; cone and tunnel start
    // with only their state, and unknown types get nothing.
    const struct {
        uint8_t type;
        uint16_t vertices;
        uint32_t indices;
        uint8_t uv_sets;
        bool uv1, uv2, positions, state;
    } cases[] = {
        {GENMESH_WATER, 900, 5046, 2, true, true, true, true},
        {GENMESH_WAVE, 900, 5046, 2, true, true, true, true},
        {GENMESH_SPIRAL, 256, 765, 0, false, false, true, false},
        {GENMESH_CONE, 0, 0, 0, false, false, false, true},
        {GENMESH_TUNNEL, 0, 0, 0, false, false, false, true},
        {5, 0, 0, 0, false, false, false, false},
        {200, 0, 0, 0, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        Gen g(c.type);
        EXPECT_EQ(g.mesh.vertex_count, c.vertices);
        EXPECT_EQ(g.mesh.index_count, c.indices);
        EXPECT_EQ(g.mesh.uv_sets, c.uv_sets);
        EXPECT_EQ(g.mesh.uv1 != nullptr, c.uv1);
        EXPECT_EQ(g.mesh.uv2 != nullptr, c.uv2);
        EXPECT_EQ(g.mesh.positions != nullptr, c.positions);
        EXPECT_EQ(g.mesh.normals != nullptr, c.positions);
        EXPECT_EQ(g.mesh.indices != nullptr, c.positions);
        // The wireframe cache, the centroid and the third UV set must come out null although the
        // constructor filled the whole Mesh with 0x5A.
        EXPECT_EQ(g.mesh.line_indices, nullptr);
        EXPECT_EQ(g.mesh.centroid, nullptr);
        EXPECT_EQ(g.mesh.uv3, nullptr);
        EXPECT_EQ(g.state != nullptr, c.state);
        expect_indices_in_range(g.mesh);
        // Normals start at zero, which the 0x5A fill shows create wrote.
        for (uint32_t i = 0; g.mesh.normals && i < 3u * g.mesh.vertex_count; ++i) ASSERT_EQ(g.mesh.normals[i], 0.0f);
    }
}

TEST(Genmesh, GridLayout) {
    Gen g(GENMESH_WAVE);
    // c is 1/30 as a float, so UVs run from 0 to 29/30 and never reach 1.
    const float c = 0.033333335f;
    for (uint32_t i = 0; i < 30; ++i) {
        for (uint32_t k = 0; k < 30; ++k) {
            const uint32_t n = 30 * i + k;
            ASSERT_EQ(g.mesh.positions[3 * n], float(i));
            ASSERT_EQ(g.mesh.positions[3 * n + 1], 0.0f);
            ASSERT_EQ(g.mesh.positions[3 * n + 2], float(k));
            ASSERT_EQ(g.mesh.uv1[2 * n], float(i) * c);
            ASSERT_EQ(g.mesh.uv1[2 * n + 1], float(k) * c);
            ASSERT_EQ(g.mesh.uv2[2 * n], float(i) * c);
            ASSERT_EQ(g.mesh.uv2[2 * n + 1], float(k) * c);
        }
    }
    EXPECT_EQ(g.mesh.uv1[2 * 899], 29.0f * c);
    // 841 triangles (n, n+1, n+31), then 841 of (n, n+31, n+30), by n.
    const uint16_t* idx = g.mesh.indices;
    uint32_t t = 0;
    for (uint32_t i = 0; i < 29; ++i) {
        for (uint32_t k = 0; k < 29; ++k, ++t) {
            const uint32_t n = 30 * i + k;
            ASSERT_EQ(idx[3 * t], n);
            ASSERT_EQ(idx[3 * t + 1], n + 1);
            ASSERT_EQ(idx[3 * t + 2], n + 31);
            ASSERT_EQ(idx[3 * (t + 841)], n);
            ASSERT_EQ(idx[3 * (t + 841) + 1], n + 31);
            ASSERT_EQ(idx[3 * (t + 841) + 2], n + 30);
        }
    }
    // Triangle 840 is the last of the first half (n = 868), and its third index 868 + 31 = 899 is
    // the last vertex.
    EXPECT_EQ(idx[3 * 840 + 2], 899);
}

TEST(Genmesh, WaterStepsAtEachNewIntegerAndResynchronisesOnJumps) {
    Gen g(GENMESH_WATER);
    WaterModel model;
    // Each step draws four numbers from rand(), so the model and the generator must start each
    // call from the same seed for their drops to land in the same cells.
    srand(77);
    const struct {
        float t;
        bool steps;
        int32_t step;
    } script[] = {{0.5f, false, 0}, {1.0f, true, 1},  {1.7f, false, 1}, {2.2f, true, 2},  {2.9f, false, 2},
                  {3.1f, true, 3},  {4.0f, true, 4},  {7.3f, false, 7}, {7.3f, false, 7}, {8.0f, true, 8},
                  {6.5f, false, 8}, {5.9f, false, 5}, {4.0f, false, 5}, {6.0f, true, 6},  {6.0f, false, 6},
                  {3.9f, false, 3}, {4.95f, true, 4}};
    for (const auto& s : script) {
        SCOPED_TRACE(s.t);
        // Reseeding both sides with the same drawn value makes the model and the generator consume
        // identical rand() sequences whatever the earlier steps used.
        const int before = rand();  // a step draws from the sequence in between
        srand(static_cast<unsigned>(before));
        EXPECT_EQ(model.feed(s.t), s.steps);
        srand(static_cast<unsigned>(before));
        // p0 is the clock; the other parameters are zero.
        g.run({s.t});
        const GenmeshWater* w = static_cast<GenmeshWater*>(g.state);
        ASSERT_EQ(w->step, s.step);
        ASSERT_EQ(model.step, s.step);
        for (int n = 0; n < 900; ++n) {
            ASSERT_EQ(w->oldest[n], model.oldest[n]) << n;
            ASSERT_EQ(w->previous[n], model.previous[n]) << n;
            ASSERT_EQ(w->newest[n], model.newest[n]) << n;
            // Heights are compared exactly, so the generator must evaluate the blend with the same
            // float operations in the same order as WaterModel::height.
            ASSERT_EQ(g.y(n), model.height(n, s.t)) << n;
            ASSERT_EQ(g.mesh.positions[3 * n], float(n / 30));
            ASSERT_EQ(g.mesh.positions[3 * n + 2], float(n % 30));
        }
    }
    // After the jump to 7.3 the blend factor is 0.3 of newest.
    const GenmeshWater* w = static_cast<GenmeshWater*>(g.state);
    // At step 7 a clock of 7.3 neither jumps nor reaches 8, so only the heights are recomputed.
    g.run({7.3f});
    EXPECT_EQ(w->step, 7);
    const float f = std::fabs(7.3f - 7.0f);
    for (int n = 0; n < 900; ++n)
        ASSERT_EQ(g.y(n), 0.2f * (0.5f * f * w->newest[n] + 0.5f * w->previous[n] + 0.5f * (1 - f) * w->oldest[n]));
}

TEST(Genmesh, WaterDampsAndCapsOnlyUpwards) {
    Gen g(GENMESH_WATER);
    GenmeshWater* w = static_cast<GenmeshWater*>(g.state);
    // Before the step: cell 155 sees neighbours summing to 18 (v = 9),
    // cell 500 sees nothing and its previous value 42 (v = -42 -> -40).
    w->newest[154] = 18;
    w->previous[500] = 42;
    w->previous[605] = 9;
    w->newest[30 * 7] = 3;  // column 0 is cleared, row ends run into the neighbours
    w->newest[30 * 7 + 29] = 3;
    // The pointers are kept to show that a step swaps the two arrays rather than copying them:
    // previous ends up on the old newest array and newest on the old previous one.
    int32_t* old_newest = w->newest;
    int32_t* old_previous = w->previous;
    srand(3);
    g.run({1.0f});
    EXPECT_EQ(w->previous, old_newest);
    EXPECT_EQ(w->newest, old_previous);
    // Cell 154's 18 has moved to previous, so cell 155 gets 18 >> 1 = 9 minus 0, which is capped
    // at 4.
    EXPECT_EQ(w->newest[155], 4);
    // Cell 500 has no neighbours and reads its old previous 42 as the value two steps back: -42
    // minus (-42 >> 5 = -2) gives -40.
    EXPECT_EQ(w->newest[500], -40);
    // oldest receives the old previous, so the 42 and the 9 reappear there.
    EXPECT_EQ(w->oldest[500], 42);
    EXPECT_EQ(w->oldest[605], 9);
    EXPECT_EQ(w->newest[605], -9 - (-9 >> 5));  // -9 >> 5 is -1: -8
    EXPECT_EQ(w->newest[30 * 7], 0);
    EXPECT_EQ(w->newest[30 * 7 + 29], 0);
    // Cell 211's left neighbour 210 holds 3 in the new previous and its other neighbours hold 0.
    EXPECT_EQ(w->newest[30 * 7 + 1], 1);  // (3 >> 1) - 0
    // Cell 240 picks up 239's 3 across the row end, and cell 209 picks up 210's, but both sit in a
    // cleared column.
    EXPECT_EQ(w->newest[30 * 8], 0);
    EXPECT_EQ(w->newest[30 * 6 + 29], 0);
    // The drops land in previous at trunc(900 u).
    srand(3);
    int32_t drops[900];
    std::memcpy(drops, old_newest, sizeof drops);
    const int32_t depth[4] = {-6, -5, -6, -5};
    for (int d = 0; d < 4; ++d) {
        const int i = static_cast<int>(900.0f * (static_cast<float>(rand()) / static_cast<float>(RAND_MAX)));
        drops[i] = depth[d];
    }
    for (int n = 0; n < 900; ++n) ASSERT_EQ(w->previous[n], drops[n]) << n;
}

TEST(Genmesh, WaveHeightsAndTheSmallChangeRule) {
    Gen g(GENMESH_WAVE);
    // A first p0 within 0.01 of -1 leaves the zeroed arrays alone.
    g.run({-0.995f});
    for (uint32_t n = 0; n < 900; ++n) ASSERT_EQ(g.y(n), 0.0f);
    // A rebuild skipped by the small change rule leaves the stored phase at its initial value -1.
    EXPECT_EQ(static_cast<GenmeshWave*>(g.state)->phase, -1.0f);

    for (float p0 : {0.3f, -2.75f, 11.0f}) {
        SCOPED_TRACE(p0);
        g.run({p0});
        for (int i = 0; i < 30; ++i) {
            for (int k = 0; k < 30; ++k) {
                // a and b are the offsets from the centre vertex (15, 15).
                const int a = i - 15, b = k - 15;
                float expect = 0.0f;
                // Only vertices within radius 14 move; the height falls off as 14 - r, so vertex
                // (15, 16) at r = 1 gets 1.3 times the cosine term.
                if (a * a + b * b <= 196) {
                    const float r = std::sqrt(float(a * a + b * b));
                    expect = (14.0f - r) * 0.1f * cosine_at((r - p0) * K);
                }
                ASSERT_EQ(g.y(30 * i + k), expect) << i << "," << k;
            }
        }
        EXPECT_EQ(g.y(30 * 15 + 15), 14.0f * 0.1f * cosine_at(-p0 * K));
        EXPECT_EQ(g.y(0), 0.0f);
        EXPECT_EQ(g.y(30 * 1 + 15), 0.0f);  // 14² + 0 = 196 is inside: (14 - 14) = 0 anyway
        EXPECT_NE(g.y(30 * 15 + 16), 0.0f);
        // Normals are the smooth normals of the new heights.
        std::vector<float> normals(g.mesh.normals, g.mesh.normals + 2700);
        // Recomputing the smooth normals from the new heights must reproduce what generate left,
        // which shows generate refreshed them after moving the vertices.
        genmesh_smooth_normals(&g.mesh);
        for (int n = 0; n < 2700; ++n) ASSERT_EQ(g.mesh.normals[n], normals[n]);
        // A change below 0.01 neither rebuilds nor touches the normals.
        std::vector<float> before(g.mesh.positions, g.mesh.positions + 2700);
        // A marked normal reveals whether the next call recomputes normals.
        g.mesh.normals[0] = 42.0f;
        g.run({p0 + 0.0099f});
        EXPECT_EQ(g.mesh.normals[0], 42.0f);
        for (int n = 0; n < 2700; ++n) ASSERT_EQ(g.mesh.positions[n], before[n]);
        // The phase stays at the last rebuilt value p0, not p0 + 0.0099, so the 0.01 threshold is
        // measured from the last rebuild.
        EXPECT_EQ(static_cast<GenmeshWave*>(g.state)->phase, p0);
    }
}

TEST(Genmesh, SpiralVertices) {
    Gen g(GENMESH_SPIRAL);
    // A fan around vertex 0: triangle j - 1 is (0, j, j + 1), and the last one (0, 255, 1) closes
    // the ring.
    for (uint32_t j = 1; j <= 254; ++j) {
        ASSERT_EQ(g.mesh.indices[3 * (j - 1)], 0);
        ASSERT_EQ(g.mesh.indices[3 * (j - 1) + 1], j);
        ASSERT_EQ(g.mesh.indices[3 * (j - 1) + 2], j + 1);
    }
    EXPECT_EQ(g.mesh.indices[762], 0);
    EXPECT_EQ(g.mesh.indices[763], 255);
    EXPECT_EQ(g.mesh.indices[764], 1);

    const struct { float p0, p1; } cases[] = {{0.01f, 2.0f}, {-0.37f, 0.5f}, {0.0f, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p0);
        g.run({c.p0, c.p1});
        // Vertex 0 is the centre and stays at the origin for any parameters.
        EXPECT_EQ(g.mesh.positions[0], 0.0f);
        EXPECT_EQ(g.mesh.positions[1], 0.0f);
        EXPECT_EQ(g.mesh.positions[2], 0.0f);
        for (uint32_t j = 1; j <= 255; ++j) {
            const float fj = float(j);
            // Vertex j has radius p1 + j + c along x and p1 + j + s along y, each times its cosine
            // term; with p0 = 0.01 and j = 100 the cosine argument is 1.0 times K.
            const float cc = cosine_at(c.p0 * fj * K);
            const float s = cosine_at((c.p0 * fj + 1.5707963266f) * K);
            ASSERT_EQ(g.mesh.positions[3 * j], (c.p1 + fj + cc) * cc) << j;
            ASSERT_EQ(g.mesh.positions[3 * j + 1], (c.p1 + fj + s) * s) << j;
            ASSERT_EQ(g.mesh.positions[3 * j + 2], 0.0f);
        }
    }
    // p0 = 0: x = p1 + j + 1 and y = (p1 + j + s) s with s nearly 0.
    const float s = cosine_at(1.5707963266f * K);
    // With p0 = 0 the x cosine term is 1, so vertex 10 lies at x = 3 + 10 + 1 = 14.
    EXPECT_EQ(g.mesh.positions[3 * 10], 3.0f + 10.0f + 1.0f);
    EXPECT_EQ(g.mesh.positions[3 * 10 + 1], (3.0f + 10.0f + s) * s);
    EXPECT_LT(std::fabs(s), 0.002f);
    // A flat fan in z = 0: every used vertex's normal is along z.
    for (uint32_t j = 1; j <= 255; ++j) ASSERT_EQ(g.mesh.normals[3 * j + 0], 0.0f);
}

TEST(Genmesh, ConeSidesVerticesAndRebuilds) {
    const double half_pi = 1.5707963267948966, two_pi = 6.283185307179586;
    const struct {
        float p0, p1, p2;
        int sides;
    } cases[] = {{2.5f, 2.0f, 0.5f, 3}, {6.9f, 3.0f, 0.25f, 6}, {-4.0f, 1.0f, 1.0f, 3}, {40.2f, 5.0f, 1.2f, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p0);
        Gen g(GENMESH_CONE);
        g.run({c.p0, c.p1, c.p2});
        const int n = c.sides;
        ASSERT_EQ(static_cast<GenmeshCone*>(g.state)->sides, n);
        // One apex vertex plus one rim vertex per side, and one triangle per side.
        ASSERT_EQ(g.mesh.vertex_count, n + 1);
        ASSERT_EQ(g.mesh.index_count, uint32_t(3 * n));
        EXPECT_EQ(g.mesh.uv_sets, 1);
        ASSERT_NE(g.mesh.uv1, nullptr);
        EXPECT_EQ(g.mesh.uv2, nullptr);
        for (int j = 1; j < n; ++j) {
            ASSERT_EQ(g.mesh.indices[3 * (j - 1)], 0);
            ASSERT_EQ(g.mesh.indices[3 * (j - 1) + 1], j);
            ASSERT_EQ(g.mesh.indices[3 * (j - 1) + 2], j + 1);
        }
        // The last triangle (0, n, 1) closes the fan back to the first rim vertex.
        EXPECT_EQ(g.mesh.indices[3 * n - 2], n);
        EXPECT_EQ(g.mesh.indices[3 * n - 1], 1);
        // p1 is the slant length and p2 the angle between the axis and the side: for p1 = 2 and p2
        // = 0.5 the rim radius is about 0.959 and the height about 1.755.
        const float R = float(double(c.p1) * std::cos(half_pi - double(c.p2)));
        const float H = float(double(c.p1) * std::cos(double(c.p2)));
        EXPECT_EQ(g.mesh.positions[0], 0.0f);
        EXPECT_EQ(g.mesh.positions[1], 0.0f);
        // The apex maps to the centre of the texture, and rim vertex j to ((cos th + 1) / 2, (sin
        // th + 1) / 2).
        EXPECT_EQ(g.mesh.uv1[0], 0.5f);
        EXPECT_EQ(g.mesh.uv1[1], 0.5f);
        for (int j = 1; j <= n; ++j) {
            // Vertex j sits at angle 2 pi j / n, so vertex n lands at the full turn where angle 0
            // would be.
            const double th = (two_pi / n) * j;
            // EXPECT_FLOAT_EQ allows a few ulps, since these values come from double trigonometry
            // here.
            EXPECT_FLOAT_EQ(g.mesh.positions[3 * j], float(R * std::cos(th)));
            EXPECT_EQ(g.mesh.positions[3 * j + 1], -H);
            EXPECT_FLOAT_EQ(g.mesh.positions[3 * j + 2], float(R * std::cos(half_pi - th)));
            EXPECT_FLOAT_EQ(g.mesh.uv1[2 * j], float((std::cos(th) + 1) * 0.5));
            EXPECT_FLOAT_EQ(g.mesh.uv1[2 * j + 1], float((std::cos(half_pi - th) + 1) * 0.5));
        }
        // The normals are the smooth normals of the final positions.
        std::vector<float> normals(g.mesh.normals, g.mesh.normals + 3 * (n + 1));
        genmesh_smooth_normals(&g.mesh);
        for (int i = 0; i < 3 * (n + 1); ++i) ASSERT_EQ(g.mesh.normals[i], normals[i]);
        // The rim normals are not all zero along x.
        EXPECT_NE(normals[3], 0.0f);
    }

    // p1 or p2 alone keeps the arrays (and the wireframe cache); a new side
    // count replaces them and drops the cache.
    Gen g(GENMESH_CONE);
    g.run({6.0f, 1.0f, 0.5f});
    const float* positions = g.mesh.positions;
    // A heap buffer in the wireframe cache shows whether each rebuild keeps it or frees it.
    g.mesh.line_indices = static_cast<uint16_t*>(std::malloc(8));
    uint16_t* cache = g.mesh.line_indices;
    // 6.99 still truncates to 6 sides, so the vertices are recomputed in place and the cache
    // survives.
    g.run({6.99f, 4.0f, 0.1f});
    EXPECT_EQ(g.mesh.positions, positions);
    EXPECT_EQ(g.mesh.line_indices, cache);
    // positions[4] is rim vertex 1's y, -4 cos 0.1, the height for the new slant and angle.
    EXPECT_EQ(g.mesh.positions[4], -float(4.0 * std::cos(0.1f)));
    // Seven sides need new arrays: 8 vertices and 21 indices, and the cache is freed.
    g.run({7.0f, 4.0f, 0.1f});
    EXPECT_EQ(g.mesh.line_indices, nullptr);
    EXPECT_EQ(g.mesh.vertex_count, 8);
    EXPECT_EQ(g.mesh.index_count, 21u);
    expect_indices_in_range(g.mesh);
}

TEST(Genmesh, UpdateEvaluatesTheParametersAtTheGivenTime) {
    cosine_build_table();
    HandlePool* genmeshes = pool_create(sizeof(Genmesh));
    HandlePool* variables = pool_create(sizeof(Variable));
    const uint16_t v_rate = pool_add(variables);
    const uint16_t v_radius = pool_add(variables);
    const uint16_t v_sides = pool_add(variables);
    *pool_item<Variable>(v_rate, variables) = linear(0.001f, 0.0f);
    *pool_item<Variable>(v_radius, variables) = linear(0.5f, 1.0f);
    *pool_item<Variable>(v_sides, variables) = linear(0.01f, 3.0f);

    const uint16_t spiral = pool_add(genmeshes);
    Genmesh* s = pool_item<Genmesh>(spiral, genmeshes);
    std::memset(s, 0, sizeof *s);
    s->type = GENMESH_SPIRAL;
    s->params[0] = v_rate;
    s->params[1] = v_radius;
    genmesh_create(s->type, &s->state_cell, &s->mesh);

    const uint16_t cone = pool_add(genmeshes);
    Genmesh* c = pool_item<Genmesh>(cone, genmeshes);
    std::memset(c, 0, sizeof *c);
    c->type = GENMESH_CONE;
    c->params[0] = v_sides;
    c->params[1] = 0;         // no Variable: 0.0
    c->params[2] = v_radius;  // beyond the count of nothing: all three are read
    c->params[3] = v_rate;    // beyond the cone's three: never read
    genmesh_create(c->type, &c->state_cell, &c->mesh);

    Gen direct(GENMESH_SPIRAL);
    // Each update must match a direct run with the values read at that time: t = 250 gives p0 =
    // 0.25 and p1 = 126.
    for (uint32_t t : {0u, 250u, 1000u}) {
        SCOPED_TRACE(t);
        genmesh_update(spiral, genmeshes, variables, t);
        direct.run({0.001f * float(t), 0.5f * float(t) + 1.0f});
        // 768 floats are the 256 vertices times x, y and z.
        for (int i = 0; i < 768; ++i) ASSERT_EQ(s->mesh.positions[i], direct.mesh.positions[i]) << i;
        for (int i = 0; i < 768; ++i) ASSERT_EQ(s->mesh.normals[i], direct.mesh.normals[i]) << i;
    }

    genmesh_update(cone, genmeshes, variables, 400);  // 7 sides, slant 0, angle 201
    EXPECT_EQ(c->mesh.vertex_count, 8);
    // A slant of 0 puts all 8 vertices at the origin.
    for (int i = 0; i < 24; ++i) ASSERT_EQ(c->mesh.positions[i], 0.0f);

    // An empty slot, slot 0 and a slot past the pool change nothing.
    std::vector<float> before(s->mesh.positions, s->mesh.positions + 768);
    // Slot 3 was never added, 77 and 5000 lie past the pool, and 0 names no slot.
    for (uint32_t slot : {0u, 3u, 77u, 5000u}) genmesh_update(slot, genmeshes, variables, 50);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(s->mesh.positions[i], before[i]);
    EXPECT_EQ(c->mesh.vertex_count, 8);

    // A missing Variable pool reads every parameter as 0.0.
    genmesh_update(cone, genmeshes, nullptr, 400);
    // Without a Variable pool p0 reads 0.0, which is raised to 3 sides, so the cone has 4
    // vertices.
    EXPECT_EQ(c->mesh.vertex_count, 4);

    genmesh_free(s->type, &s->state_cell, &s->mesh);
    genmesh_free(c->type, &c->state_cell, &c->mesh);
    pool_destroy(genmeshes);
    pool_destroy(variables);
}

TEST(Genmesh, FreeReleasesEverything) {
    // Type 9 has no generator and must free cleanly too.
    for (uint8_t type : {0, 1, 2, 3, 4, 9}) {
        SCOPED_TRACE(int(type));
        void* state = nullptr;
        Mesh mesh;
        cosine_build_table();
        genmesh_create(type, &state, &mesh);
        // p0 grows to 4.5, 5.5 and 6.5 over the three calls, so a cone is rebuilt with a new side
        // count each time and the water clock moves on.
        std::vector<float> v = {3.5f, 1.0f, 2.0f, 0.5f};
        v.resize(32);
        for (int i = 0; i < 3; ++i) {
            v[0] += 1.0f;
            genmesh_generate(type, v.data(), &state, &mesh);
        }
        // Extra buffers attached by the caller must be freed and nulled by genmesh_free as well.
        mesh.line_indices = static_cast<uint16_t*>(std::malloc(6));
        mesh.centroid = static_cast<float*>(std::malloc(12));
        genmesh_free(type, &state, &mesh);
        EXPECT_EQ(state, nullptr);
        EXPECT_EQ(mesh.line_indices, nullptr);
        EXPECT_EQ(mesh.centroid, nullptr);
        EXPECT_EQ(mesh.positions, nullptr);
        EXPECT_EQ(mesh.normals, nullptr);
        EXPECT_EQ(mesh.indices, nullptr);
        EXPECT_EQ(mesh.uv1, nullptr);
        EXPECT_EQ(mesh.uv2, nullptr);
    }
}

TEST(Genmesh, OtherTypesStayEmpty) {
    Gen g(7);
    g.run({1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(g.mesh.vertex_count, 0);
    EXPECT_EQ(g.mesh.index_count, 0u);
    EXPECT_EQ(g.mesh.positions, nullptr);
}

// Hostile parameter values: every rebuild stays bounded and in range.
TEST(GenmeshHostile, ParameterValuesGiveBoundedMeshes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, both infinities, values just past the int32 range and values around the 16-bit vertex
    // limit.
    const float values[] = {nan,      inf,      -inf,  1e30f, -1e30f, 2147483648.0f, -2147483904.0f,
                            65534.5f, 70000.0f, -1.0f, 0.0f,  3.0f};
    for (uint8_t type : {0, 1, 2, 3, 4}) {
        Gen g(type);
        for (float a : values) {
            for (float b : {nan, -5.0f, 0.5f, 1e9f}) {
                SCOPED_TRACE(testing::Message() << int(type) << " " << a << " " << b);
                g.run({a, b, a, b});
                // No rebuild may go beyond 65534 triangles, the most the cone produces.
                ASSERT_LE(g.mesh.index_count, 3u * 65534u);
                expect_indices_in_range(g.mesh);
                if (type == GENMESH_CONE) {
                    const int32_t sides = static_cast<GenmeshCone*>(g.state)->sides;
                    // The side count stays between 3 and 65534 whatever p0 is, NaN included.
                    ASSERT_GE(sides, 3);
                    ASSERT_LE(sides, 65534);
                    ASSERT_EQ(g.mesh.vertex_count, sides + 1);
                }
            }
        }
        // Still working afterwards.
        g.run({5.0f, 0.2f, 1.0f, 0.5f});
        expect_indices_in_range(g.mesh);
    }
}

TEST(GenmeshHostile, ConeSideCountIsCappedAt16BitVertices) {
    Gen g(GENMESH_CONE);
    // 1e12 is held at 65534 sides, so the 65535 vertices are numbered 0 to 65534 and fit 16-bit
    // indices.
    g.run({1e12f, 1.0f, 0.5f});
    EXPECT_EQ(g.mesh.vertex_count, 65535);
    EXPECT_EQ(g.mesh.index_count, 3u * 65534u);
    // The middle entry of the last triangle (0, 65534, 1).
    EXPECT_EQ(g.mesh.indices[3 * 65534 - 2], 65534);
    expect_indices_in_range(g.mesh);
    // 65534.9 truncates to 65534 sides, the cap itself.
    g.run({65534.9f, 1.0f, 0.5f});
    EXPECT_EQ(g.mesh.vertex_count, 65535);
    g.run({65533.0f, 1.0f, 0.5f});
    EXPECT_EQ(g.mesh.vertex_count, 65534);
}

TEST(GenmeshHostile, WaterRecoversFromHugeClocks) {
    Gen g(GENMESH_WATER);
    const GenmeshWater* w = static_cast<GenmeshWater*>(g.state);
    g.run({1e30f});
    // A clock beyond the int32 range is held at INT32_MAX rather than converted without limit.
    EXPECT_EQ(w->step, INT32_MAX);
    g.run({-1e30f});
    EXPECT_EQ(w->step, INT32_MIN);
    // Every comparison with NaN is false, so neither the jump nor the step branch runs and the
    // step stays at INT32_MIN.
    g.run({std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(w->step, INT32_MIN);
    // 3 lies far from INT32_MIN, so the clock resynchronises to 3; 4 is then exactly one step on.
    g.run({3.0f});
    EXPECT_EQ(w->step, 3);
    g.run({4.0f});
    EXPECT_EQ(w->step, 4);
}
