// Block tunnel: courses from the built-in layouts and from rand, the block
// geometry and the windowed mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "content/genmesh.h"
#include "content/tunnel.h"
#include "database/cosine.h"

namespace {

// block_by_hand multiplies every angle by this before calling cosine_at. Blocks are compared with
// exact float equality, so any change here shows up as a mismatch.
const float K = 651.8986469f;

// Holds one tunnel generator through the genmesh interface. The constructor creates it and exposes
// the cell as a Tunnel, build regenerates the mesh, and the destructor frees both cell and mesh.
struct Course {
    Tunnel* tunnel = nullptr;
    void* cell = nullptr;
    Mesh mesh;
    Course() {
        // Filled before anything reads cosine_at, including block_by_hand in the tests.
        cosine_build_table();
        // Zeroed so that fields creation does not set start out null and zero.
        std::memset(&mesh, 0, sizeof mesh);
        genmesh_create(GENMESH_TUNNEL, &cell, &mesh);
        tunnel = static_cast<Tunnel*>(cell);
    }
    ~Course() { genmesh_free(GENMESH_TUNNEL, &cell, &mesh); }
    void build(float seed, float lo, float hi, float thickness) {
        // Parameter order is window start, window end, seed, thickness. The other 28 slots are
        // zero by aggregate initialisation.
        float v[32] = {lo, hi, seed, thickness};
        genmesh_generate(GENMESH_TUNNEL, v, &cell, &mesh);
    }
};

// The course's segments made by the rules for a seed other than 1 to 3.
std::vector<TunnelSegment> random_course(int32_t seed) {
    // Mirrors the generator draw for draw. For each segment it makes up to four position draws,
    // each followed by one height draw, and stops at the first position past 98.
    srand(static_cast<unsigned>(seed));
    std::vector<TunnelSegment> out(40);
    for (int i = 0; i < 40; ++i) {
        TunnelSegment s;
        std::memset(&s, 0, sizeof s);
        if (i > 0) {
            // A segment's start angle is the previous start moved by each of the previous
            // segment's steps: h plus one for a rise, h minus one for a fall.
            int x = out[i - 1].start;
            for (int j = 0; j < out[i - 1].count; ++j) {
                const int h = out[i - 1].height[j];
                // % keeps the sign of a negative sum, so a fall below zero stays negative and
                // wraps when stored as uint16_t. For example, start 0 with height -1 gives (0 - 1
                // - 1) % 64 = -2, stored as 65534.
                x = h > 0 ? (x + h + 1) % 64 : (x + h - 1) % 64;
            }
            s.start = static_cast<uint16_t>(x);
        }
        s.count = 4;
        for (int j = 0; j < 4; ++j) {
            // The first position lies in 1..98, so it never ends the segment and count is at least
            // 1. Later positions add a gap of 5..54; for example, 40 followed by a draw of 37
            // gives 40 + 18 + 5 = 63.
            int p = j == 0 ? rand() % 98 + 1 : s.pos[j - 1] + (rand() % 100) / 2 + 5;
            if (p > 98) {
                // The overflowing position is dropped before its height is drawn, so the draws
                // stop there.
                s.count = static_cast<uint8_t>(j);
                break;
            }
            s.pos[j] = static_cast<uint16_t>(p);
            // Heights span -16..15. A zero draw becomes 1, so every step turns the strip.
            int h = rand() % 32 - 16;
            s.height[j] = static_cast<int16_t>(h == 0 ? 1 : h);
        }
        out[i] = s;
    }
    return out;
}

// Compares only the first count positions and heights of each segment, so entries past count may
// hold anything.
void expect_same_course(const Tunnel* t, const TunnelSegment* want) {
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(t->segments[i].start, want[i].start);
        ASSERT_EQ(t->segments[i].count, want[i].count);
        for (int j = 0; j < want[i].count; ++j) {
            ASSERT_EQ(t->segments[i].pos[j], want[i].pos[j]);
            ASSERT_EQ(t->segments[i].height[j], want[i].height[j]);
        }
    }
}

// The 20 vertices and normals of one block, written out from the geometry.
void block_by_hand(int a, int d, float t, int n, float* p, float* nm) {
    // Angle a counts steps of pi/32, so 64 steps make a full turn. t0 and t1 are the two angular
    // edges of the block.
    const float t0 = float(a) * 0.0981747704246875f, t1 = float(a + 1) * 0.0981747704246875f;
    // The second lookup is shifted back a quarter turn, which turns the cosine into the sine. x
    // takes that value and y the cosine, so angle 16 with inner radius 8 lands near (8, 0).
    const float c0 = cosine_at(t0 * K), s0 = cosine_at((t0 - 1.570796327f) * K);
    const float c1 = cosine_at(t1 * K), s1 = cosine_at((t1 - 1.570796327f) * K);
    // The outer radius is fixed at 10 and thickness cuts inward. Thickness 10 gives inner radius
    // 0, and thickness 0 puts both faces on the rim.
    const float ri = 10.0f - t;
    const float I0[2] = {ri * s0, ri * c0}, I1[2] = {ri * s1, ri * c1};
    const float O0[2] = {10 * s0, 10 * c0}, O1[2] = {10 * s1, 10 * c1};
    // Depth counts tenths along negative z. Depth 28 with length 15 spans z from -2.8 to -4.3.
    const float z0 = float(-0.1 * d), z1 = float(-0.1 * (d + n));
    // The twenty vertices form five quads: inner surface, near cap, side at edge a+1, far cap, and
    // side at edge a. The near array picks z0 or z1 for each vertex.
    const float* xy[20] = {I0, I1, I1, I0, O0, O1, I1, I0, O1, O1, I1, I1, O1, O0, I0, I1, O0, O0, I0, I0};
    const bool near[20] = {1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0};
    for (int v = 0; v < 20; ++v) {
        p[3 * v] = xy[v][0];
        p[3 * v + 1] = xy[v][1];
        p[3 * v + 2] = near[v] ? z0 : z1;
        // Only the caps get unit normals: vertices 4..7 at z0 along +z, and 12..15 at z1 along -z.
        // Every other vertex carries 0.1 in all three components.
        const float face = v >= 4 && v < 8 ? 1.0f : v >= 12 && v < 16 ? -1.0f : 0.0f;
        nm[3 * v] = face != 0 ? 0.0f : 0.1f;
        nm[3 * v + 1] = face != 0 ? 0.0f : 0.1f;
        nm[3 * v + 2] = face != 0 ? face : 0.1f;
    }
}

// Block b of the mesh is the block at angle a, depth d, length n.
void expect_block(const Mesh& m, uint32_t b, int a, int d, float t, int n) {
    float p[60], nm[60];
    block_by_hand(a, d, t, n, p, nm);
    // Block b must exist before its 60 floats at offset 60*b are read.
    ASSERT_LT(b, m.vertex_count / 20u);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(m.positions[60 * b + i], p[i]) << "block " << b << " float " << i;
        ASSERT_EQ(m.normals[60 * b + i], nm[i]) << "block " << b << " float " << i;
    }
}

// One emitted block. ps and pe are its start and end on the position counter, a its angle, d its
// depth and n its length; step marks a one-long turning block.
struct Piece {
    int ps, pe, a, d, n;
    bool step;
};

// Every piece of a course along the position counter.
std::vector<Piece> pieces(const Tunnel* t) {
    std::vector<Piece> out;
    // o is the position counter. Runs advance it by their length and each step block by 4.
    int o = 0;
    for (int i = 0; i < 40; ++i) {
        const TunnelSegment& s = t->segments[i];
        int a = s.start;
        // A segment with no steps is a single 100-long run. Otherwise the first run reaches pos[0]
        // and is one longer, so it covers the depth unit of the step blocks there.
        const int first = s.count ? s.pos[0] : 100;
        out.push_back({o, o + first, a, 100 * i, s.count ? first + 1 : 100, false});
        o += first;
        for (int j = 0; j < s.count; ++j) {
            const int h = s.height[j], p = s.pos[j];
            // A height h gives |h| one-long blocks at the same depth, each turned one more angle
            // step. Each adds 4 to the counter and then sits at that single value, so ps equals
            // pe.
            for (int k = 1; k <= std::abs(h); ++k) {
                o += 4;
                out.push_back({o, o, h > 0 ? a + k : a - k, 100 * i + p, 1, true});
            }
            a = h > 0 ? a + h + 1 : a + h - 1;
            const bool last = j + 1 == s.count;
            // Runs between steps are again one longer, while the last run ends the segment at 100.
            // For example, a +8 step at 28 followed by one at 72 gives step angles 1..8 and then a
            // run at angle 9 of length 72 - 28 + 1 = 45.
            const int adv = last ? 100 - p : s.pos[j + 1] - p;
            out.push_back({o, o + adv, a, 100 * i + p, last ? adv : adv + 1, false});
            o += adv;
        }
    }
    return out;
}

int course_length(const Tunnel* t) {
    // The 40 segments span 100 counter units each, and step blocks add 4 per unit of height.
    int total = 4000;
    for (const TunnelSegment& s : t->segments)
        for (int j = 0; j < s.count; ++j) total += 4 * std::abs(s.height[j]);
    return total;
}

}  // namespace

TEST(Tunnel, PresetStartsChainAndMatchTheLayouts) {
    for (int seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        // Checks the built-in layouts against the same start chain and ranges the random rules
        // give, except that positions here only need to rise by one.
        const TunnelSegment* p = tunnel_presets[seed - 1];
        EXPECT_EQ(p[0].start, 0);
        for (int i = 1; i < 40; ++i) {
            int x = p[i - 1].start;
            for (int j = 0; j < p[i - 1].count; ++j) {
                const int h = p[i - 1].height[j];
                x = h > 0 ? (x + h + 1) % 64 : (x + h - 1) % 64;
            }
            ASSERT_EQ(p[i].start, static_cast<uint16_t>(x)) << "segment " << i;
        }
        for (int i = 0; i < 40; ++i) {
            ASSERT_GE(p[i].count, 1);
            ASSERT_LE(p[i].count, 4);
            for (int j = 0; j < p[i].count; ++j) {
                ASSERT_GE(p[i].pos[j], j ? p[i].pos[j - 1] + 1 : 1);
                ASSERT_LE(p[i].pos[j], 98);
                ASSERT_NE(p[i].height[j], 0);
                ASSERT_GE(p[i].height[j], -16);
                ASSERT_LE(p[i].height[j], 15);
            }
        }
    }
    // Spot checks against the layouts.
    EXPECT_EQ(tunnel_presets[0][10].start, 65535);
    EXPECT_EQ(tunnel_presets[0][10].pos[0], 62);
    EXPECT_EQ(tunnel_presets[0][10].height[0], 12);
    EXPECT_EQ(tunnel_presets[0][8].count, 4);
    EXPECT_EQ(tunnel_presets[0][8].height[3], -9);
    // Starts near 65535 are negative angles stored as uint16_t; for example, 65514 is -22.
    EXPECT_EQ(tunnel_presets[1][35].start, 65514);
    EXPECT_EQ(tunnel_presets[1][35].pos[2], 80);
    EXPECT_EQ(tunnel_presets[1][35].height[2], -16);
    EXPECT_EQ(tunnel_presets[2][16].start, 65527);
    EXPECT_EQ(tunnel_presets[2][16].height[2], 14);
    EXPECT_EQ(tunnel_presets[2][39].pos[0], 93);
    EXPECT_EQ(tunnel_presets[2][39].height[0], -4);
}

TEST(Tunnel, GenerateCopiesPresetsAndReseeds) {
    Tunnel t;
    for (int seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        // Filling with 0x33 shows that generate itself sets seed, buffer and capacity rather than
        // leaving earlier bytes.
        std::memset(&t, 0x33, sizeof t);
        tunnel_generate(&t, seed);
        EXPECT_EQ(t.seed, seed);
        EXPECT_EQ(t.buffer, nullptr);
        EXPECT_EQ(t.capacity, 0u);
        expect_same_course(&t, tunnel_presets[seed - 1]);
        // The next draw must equal the first draw after a fresh srand(seed), so a layout draws
        // nothing after seeding.
        const int next = rand();
        srand(static_cast<unsigned>(seed));
        EXPECT_EQ(next, rand());  // srand(seed) even for a layout
    }
}

TEST(Tunnel, RandomCoursesFollowTheRules) {
    // Seeds outside 1..3, including zero, negatives and INT32_MAX, follow the random rules; srand
    // receives them cast to unsigned.
    for (int32_t seed : {0, 4, 12345, -7, 2147483647}) {
        SCOPED_TRACE(seed);
        const std::vector<TunnelSegment> want = random_course(seed);
        // Both sides reseed, so this value matches the draw after tunnel_generate only if generate
        // consumed exactly as many draws as random_course.
        const int next_after = rand();
        Tunnel t;
        tunnel_generate(&t, seed);
        EXPECT_EQ(rand(), next_after);  // the same draws, no more
        expect_same_course(&t, want.data());
        EXPECT_EQ(t.segments[0].start, 0);
        for (const TunnelSegment& s : t.segments) {
            ASSERT_GE(s.count, 1);
            ASSERT_LE(s.count, 4);
            ASSERT_GE(s.pos[0], 1);
            for (int j = 0; j < s.count; ++j) {
                if (j) {
                    // These gap bounds follow from (rand() % 100) / 2 + 5, which lies in 5..54.
                    ASSERT_GE(s.pos[j] - s.pos[j - 1], 5);
                    ASSERT_LE(s.pos[j] - s.pos[j - 1], 54);
                }
                ASSERT_LE(s.pos[j], 98);
                ASSERT_NE(s.height[j], 0);
                ASSERT_GE(s.height[j], -16);
                ASSERT_LE(s.height[j], 15);
            }
        }
    }
}

TEST(Tunnel, CreateSeedsFromTheClock) {
    const time_t before = time(nullptr);
    Course c;
    const time_t after = time(nullptr);
    ASSERT_NE(c.tunnel, nullptr);
    // The seed comes from time() during creation, so it lies between the two readings, and the
    // course is the random one for that seed.
    EXPECT_GE(c.tunnel->seed, static_cast<int32_t>(before));
    EXPECT_LE(c.tunnel->seed, static_cast<int32_t>(after));
    EXPECT_EQ(c.tunnel->buffer, nullptr);
    EXPECT_EQ(c.tunnel->capacity, 0u);
    EXPECT_EQ(c.mesh.vertex_count, 0);
    EXPECT_EQ(c.mesh.positions, nullptr);
    const std::vector<TunnelSegment> want = random_course(c.tunnel->seed);
    expect_same_course(c.tunnel, want.data());
}

TEST(Tunnel, EmitBlockWritesTwentyVerticesAndAdvances) {
    cosine_build_table();
    // The cases cover angle 0, a large angle, a negative angle, and thickness 10, where the inner
    // radius is 0.
    const struct {
        int a, d, n;
        float t;
    } cases[] = {{5, 30, 7, 2.0f}, {0, 0, 1, 0.0f}, {65530, 3900, 45, 1.5f}, {-3, 259, 28, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        // The -99 sentinels around the middle 60 floats show that only the block at the passed
        // offsets is written.
        std::vector<float> pos(180, -99.0f), nrm(180, -99.0f);
        // Offsets count floats, not vertices; one block advances each by 60.
        uint32_t po = 60, no = 60;
        tunnel_emit_block(pos.data(), &po, nrm.data(), &no, c.a, c.d, c.t, c.n);
        EXPECT_EQ(po, 120u);
        EXPECT_EQ(no, 120u);
        float p[60], nm[60];
        block_by_hand(c.a, c.d, c.t, c.n, p, nm);
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(pos[60 + i], p[i]) << i;
            ASSERT_EQ(nrm[60 + i], nm[i]) << i;
            ASSERT_EQ(pos[i], -99.0f);
            ASSERT_EQ(pos[120 + i], -99.0f);
            ASSERT_EQ(nrm[120 + i], -99.0f);
        }
    }
    // Vertex 0 of a block at angle 16 (a quarter turn) with thickness 2
    // lies near (8, 0) on the inner face; thickness 0 puts it on the rim.
    std::vector<float> pos(60), nrm(60);
    uint32_t po = 0, no = 0;
    // Angle 16, depth 10, length 5: near z is -1.0 and far z is -1.5, checked on vertices 0 and 2.
    tunnel_emit_block(pos.data(), &po, nrm.data(), &no, 16, 10, 2.0f, 5);
    EXPECT_NEAR(pos[0], 8.0f, 1e-2f);
    EXPECT_NEAR(pos[1], 0.0f, 1e-2f);
    EXPECT_EQ(pos[2], float(-0.1 * 10));
    EXPECT_EQ(pos[3 * 2 + 2], float(-0.1 * 15));
    // Vertex 4 is the outer corner O0 on the near cap, at radius 10.
    EXPECT_NEAR(pos[3 * 4], 10.0f, 1e-2f);
    po = no = 0;
    tunnel_emit_block(pos.data(), &po, nrm.data(), &no, 16, 10, 0.0f, 5);
    EXPECT_EQ(pos[0], pos[3 * 4]);  // flat: inner and outer radius 10
}

TEST(Tunnel, FullWindowEmitsEveryPieceOfTheLayouts) {
    // Block counts with the whole course in the window. Capacity is 540 bytes per block, for
    // example 979 * 540 = 528660.
    const struct {
        int seed;
        uint32_t blocks, capacity;
    } cases[] = {{1, 979, 528660}, {2, 843, 455220}, {3, 817, 441180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        Course k;
        k.build(float(c.seed), 0.0f, 1.0f, 1.5f);
        ASSERT_EQ(k.tunnel->seed, c.seed);
        EXPECT_EQ(k.mesh.vertex_count, 20 * c.blocks);
        EXPECT_EQ(k.mesh.index_count, 30 * c.blocks);
        EXPECT_EQ(k.tunnel->capacity, c.capacity);
        EXPECT_EQ(k.mesh.uv_sets, 0);
        // One buffer holds positions (240 bytes per block), then 16-bit indices (60 bytes), then
        // normals (240 bytes): 540 bytes in all.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(k.mesh.positions), k.tunnel->buffer);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(k.mesh.indices), k.tunnel->buffer + 240 * c.blocks);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(k.mesh.normals), k.tunnel->buffer + 300 * c.blocks);
        // Every piece in order, at full length.
        const std::vector<Piece> all = pieces(k.tunnel);
        // With window 0..1 nothing is cut, so the mesh is exactly the pieces list in order.
        ASSERT_EQ(all.size(), c.blocks);
        for (uint32_t b = 0; b < c.blocks; ++b) expect_block(k.mesh, b, all[b].a, all[b].d, 1.5f, all[b].n);
        // The index template moves by 20 per block.
        const uint16_t first[30] = {5,  4,  6,  6, 4,  7,  18, 17, 16, 18, 16, 19, 13, 12, 15,
                                    13, 15, 14, 8, 11, 10, 9,  8,  10, 2,  1,  3,  1,  0,  3};
        for (uint32_t b = 0; b < c.blocks; ++b)
            for (int i = 0; i < 30; ++i) ASSERT_EQ(k.mesh.indices[30 * b + i], first[i] + 20 * b);
    }
}

TEST(Tunnel, StepsTurnTheStripBlockByBlock) {
    Course k;
    // With seed 1 the block numbers follow from pieces(): segment 0 yields 1 + 8 + 1 + 5 + 1 + 7 +
    // 1 = 24 blocks.
    k.build(1.0f, 0.0f, 1.0f, 2.0f);
    // Segment 0 (start 0): run to 28, +8 at 28, +5 at 72, -7 at 86.
    expect_block(k.mesh, 0, 0, 0, 2.0f, 29);
    for (int s = 1; s <= 8; ++s) expect_block(k.mesh, s, s, 28, 2.0f, 1);
    expect_block(k.mesh, 9, 9, 28, 2.0f, 45);
    for (int s = 1; s <= 5; ++s) expect_block(k.mesh, 9 + s, 9 + s, 72, 2.0f, 1);
    expect_block(k.mesh, 15, 15, 72, 2.0f, 15);
    // A fall turns the angle down one step per block (14, 13, down to 8), then the run sits at 15
    // - 7 - 1 = 7.
    for (int s = 1; s <= 7; ++s) expect_block(k.mesh, 15 + s, 15 - s, 86, 2.0f, 1);
    expect_block(k.mesh, 23, 7, 86, 2.0f, 14);
    // Segment 2 (start 9, from block 39): -3 at 59 and -3 at 86.
    expect_block(k.mesh, 39, 9, 200, 2.0f, 60);
    // Segment 2 begins at depth 200. Its first run is 59 + 1 long, and its first steps sit at
    // depth 200 + 59.
    for (int s = 1; s <= 3; ++s) expect_block(k.mesh, 39 + s, 9 - s, 259, 2.0f, 1);
    expect_block(k.mesh, 43, 5, 259, 2.0f, 28);
    for (int s = 1; s <= 3; ++s) expect_block(k.mesh, 43 + s, 5 - s, 286, 2.0f, 1);
    expect_block(k.mesh, 47, 1, 286, 2.0f, 14);
    // After two falls of 3 from angle 9, the chain gives 9 - 4 - 4 = 1 as segment 3's start.
    EXPECT_EQ(k.tunnel->segments[3].start, 1);
}

TEST(Tunnel, WindowKeepsPiecesEndingInsideAndCutsPiecesRunningOut) {
    // The windows include a single point, a zero-width window at 0, and a random-course seed.
    const struct {
        int seed;
        float lo, hi;
    } cases[] = {{1, 0.5f, 0.5f}, {2, 0.25f, 0.3f}, {3, 0.9f, 1.0f}, {1, 0.0f, 0.0f}, {12345, 0.4f, 0.45f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " " << c.lo << " " << c.hi);
        Course k;
        k.build(float(c.seed), c.lo, c.hi, 1.0f);
        // The expectation widens the window by 0.01 on each side before matching pieces.
        const float lo = float(double(c.lo) - 0.01), hi = float(double(c.hi) + 0.01);
        // Counter positions become fractions of the course; for example, counter 2000 in a
        // 5000-long course is 0.4.
        const float S = 1.0f / float(course_length(k.tunnel));
        uint32_t b = 0, cut = 0;
        for (const Piece& p : pieces(k.tunnel)) {
            const float fs = float(p.ps) * S, fe = float(p.pe) * S;
            // A piece ending strictly inside the window is kept whole, even when it starts before
            // lo.
            if (lo < fe && fe < hi) {
                expect_block(k.mesh, b++, p.a, p.d, 1.0f, p.n);
            } else if (!p.step && lo < fs && fs < hi) {
                expect_block(k.mesh, b++, p.a, p.d, 1.0f, int(float(p.n) * (hi - fs) / (fe - fs)));
                ++cut;
            }
        }
        EXPECT_EQ(k.mesh.vertex_count, 20 * b);
        EXPECT_EQ(k.mesh.index_count, 30 * b);
        EXPECT_GT(b, 0u);
        // Only a run crossing hi can be cut, so at most one block is shortened.
        EXPECT_LE(cut, 1u);
        // The buffer is sized for the whole course whatever the window.
        EXPECT_EQ(k.mesh.index_count % 30, 0u);
        for (uint32_t i = 0; i < k.mesh.index_count; ++i) ASSERT_LT(k.mesh.indices[i], k.mesh.vertex_count);
    }
    // A window ending inside a long run cuts that run at the window end.
    {
        Course k;
        k.build(1.0f, 0.0f, 1.0f, 1.0f);
        const float S = 1.0f / float(course_length(k.tunnel));
        Piece run = {};
        for (const Piece& p : pieces(k.tunnel)) {
            // This looks for a run at least 60 long past counter 1000, so a window ending 30 units
            // into it falls well inside the run.
            if (!p.step && p.pe - p.ps >= 60 && p.ps > 1000) {
                run = p;
                break;
            }
        }
        ASSERT_GT(run.pe, 0);
        const float end = float(run.ps + 30) * S;
        // The start here is after the end, but widening gives end - 0.014 to end: a valid window
        // whose top is 30 counter units into the run.
        k.build(1.0f, end - 0.004f, end - 0.01f, 1.0f);
        const float hi = float(double(end - 0.01f) + 0.01);
        const float fs = float(run.ps) * S, fe = float(run.pe) * S;
        // Same cut formula, roughly 30 / (pe - ps) of the run's length.
        const int n = int(float(run.n) * (hi - fs) / (fe - fs));
        EXPECT_GT(n, 20);
        EXPECT_LT(n, 40);
        ASSERT_GT(k.mesh.vertex_count, 0);
        // The cut run is the last block emitted.
        expect_block(k.mesh, k.mesh.vertex_count / 20u - 1, run.a, run.d, 1.0f, n);
    }
    // A window that ends before it starts shows nothing.
    Course k;
    // Widened, 0.6..0.4 becomes 0.59..0.41, which is still reversed, so no piece qualifies.
    k.build(1.0f, 0.6f, 0.4f, 1.0f);
    EXPECT_EQ(k.mesh.vertex_count, 0);
    EXPECT_EQ(k.mesh.index_count, 0u);
}

TEST(Tunnel, SeedParameterRegeneratesOnlyOnANewIntegerPart) {
    Course k;
    // The integer part of the seed parameter picks the course, so 2.3 gives layout 2.
    k.build(2.3f, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(k.tunnel->seed, 2);
    const uint8_t* buffer = k.tunnel->buffer;
    const uint32_t capacity = k.tunnel->capacity;
    k.tunnel->segments[5].start = 1234;  // a marker a regeneration would reset
    k.mesh.line_indices = static_cast<uint16_t*>(std::malloc(16));
    // 2.9 has the same integer part, so only the window changes, while segments, buffer and
    // capacity stay.
    k.build(2.9f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(k.tunnel->segments[5].start, 1234);
    EXPECT_EQ(k.tunnel->buffer, buffer);
    EXPECT_EQ(k.tunnel->capacity, capacity);
    EXPECT_EQ(k.mesh.line_indices, nullptr);  // the wireframe cache is dropped on every build
    // Integer part 3 regenerates from the third layout, and capacity shrinks to fit its 817
    // blocks.
    k.build(3.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(k.tunnel->seed, 3);
    expect_same_course(k.tunnel, tunnel_presets[2]);
    EXPECT_EQ(k.tunnel->capacity, 441180u);
    EXPECT_EQ(k.mesh.vertex_count, 20 * 817);
    // Back to a larger course: the buffer grows to fit.
    k.build(1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(k.tunnel->capacity, 528660u);
    EXPECT_EQ(k.mesh.vertex_count, 20 * 979);
}

TEST(TunnelHostile, ParameterValuesGiveBoundedMeshes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Non-finite, huge and ordinary values for every parameter, each combined with the others.
    const float odd[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f, 0.0f, 2.5f};
    Course k;
    for (float seed : odd) {
        for (float window : {nan, -inf, 0.5f, inf}) {
            for (float thickness : {nan, 1e30f, -5.0f}) {
                SCOPED_TRACE(testing::Message() << seed << " " << window << " " << thickness);
                k.build(seed, 0.0f, window, thickness);
                // 55200 vertices is the 2760-block size of the largest possible course.
                ASSERT_LE(k.mesh.vertex_count, 55200);
                ASSERT_EQ(k.mesh.index_count, k.mesh.vertex_count / 20u * 30u);
                for (uint32_t i = 0; i < k.mesh.index_count; ++i) ASSERT_LT(k.mesh.indices[i], k.mesh.vertex_count);
                // The same odd value is used here as the window start instead of the window end.
                k.build(seed, window, 1.0f, thickness);
                for (uint32_t i = 0; i < k.mesh.index_count; ++i) ASSERT_LT(k.mesh.indices[i], k.mesh.vertex_count);
            }
        }
    }
    // As checked below, a NaN seed becomes 0 and seeds beyond the int32 range saturate at its
    // limits.
    k.build(nan, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(k.tunnel->seed, 0);
    k.build(1e30f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(k.tunnel->seed, INT32_MAX);
    k.build(-1e30f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(k.tunnel->seed, INT32_MIN);
    // Capacity stays within the largest course: 2760 blocks at 540 bytes each.
    EXPECT_LE(k.tunnel->capacity, 2760u * 540u);
}

TEST(TunnelHostile, LargestCourseFitsSixteenBitIndices) {
    Course k;
    // Seed 5 first builds a random course. Rebuilding with the same integer part meshes the edited
    // segments without regenerating them.
    k.build(5.0f, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < 40; ++i) {
        TunnelSegment& s = k.tunnel->segments[i];
        // Four falls of 16 per segment at positions 10, 30, 50 and 70 make each segment 1 + 4 *
        // (16 + 1) = 69 blocks, 2760 in all.
        s.count = 4;
        for (int j = 0; j < 4; ++j) {
            s.pos[j] = static_cast<uint16_t>(10 + 20 * j);
            s.height[j] = -16;
        }
    }
    k.tunnel->segments[0].start = 0;
    k.build(5.0f, 0.0f, 1.0f, 1.0f);
    // 2760 * 20 = 55200 vertices, below 65536, so every 16-bit index still reaches its vertex.
    EXPECT_EQ(k.mesh.vertex_count, 55200);
    EXPECT_EQ(k.mesh.index_count, 82800u);
    EXPECT_EQ(k.tunnel->capacity, 2760u * 540u);
    for (uint32_t i = 0; i < k.mesh.index_count; ++i) ASSERT_LT(k.mesh.indices[i], k.mesh.vertex_count);
}
