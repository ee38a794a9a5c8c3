// Block tunnel: course generation (three built-in layouts or rand) and the
// windowed block mesh, all arrays in one grow-only buffer per tunnel.
#include "content/tunnel.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "database/cosine.h"

namespace {

const float kTableSteps = 651.8986469f;        // radians to cosine-table steps
const float kAngleStep = 0.0981747704246875f;  // one 64th of a turn

// Ten triangles for one block, two for each of the five four-vertex faces in tunnel_emit_block's
// corner order. emit copies these indices and then adds 20 to each, so the next block's indices
// point at its own vertices.
const uint16_t kBlockTemplate[TUNNEL_BLOCK_INDICES] = {5,  4,  6,  6, 4,  7,  18, 17, 16, 18, 16, 19, 13, 12, 15,
                                                       13, 15, 14, 8, 11, 10, 9,  8,  10, 2,  1,  3,  1,  0,  3};

int32_t magnitude(int32_t h) { return h < 0 ? -h : h; }

// The angle after one step of height h, as the segment starts chain.
int32_t chain_angle(int32_t x, int32_t h) { return h > 0 ? (x + h + 1) % 64 : (x + h - 1) % 64; }

// Cursors and window for one tunnel_build_mesh pass, shared by piece and emit.
struct Walk {
    Mesh* mesh;
    // lo and hi bound the window as fractions of the whole course. scale is 1/total, so a course
    // position o maps to o * scale.
    float lo, hi, scale, thickness;
    // Offsets are counted in floats, not bytes, into mesh->positions and mesh->normals.
    uint32_t position_offset, normal_offset;
    uint16_t* index_at;
    uint16_t index_template[TUNNEL_BLOCK_INDICES];
    uint32_t blocks_left;  // room left in the buffer
};

// With total 4000, position 2000 maps to 0.5, and the course end maps to 1.0.
float window_pos(const Walk& w, int32_t o) { return static_cast<float>(o) * w.scale; }
// The tests are strict. tunnel_build_mesh widens lo and hi by 0.01 so that positions lying exactly
// on the bounds still count.
bool in_window(const Walk& w, float f) { return w.lo < f && f < w.hi; }

void emit(Walk& w, int32_t angle, int32_t depth, int32_t length) {
    // The budget counted in tunnel_build_mesh sizes the buffer, so no block is written once it
    // runs out.
    if (w.blocks_left == 0) return;
    --w.blocks_left;
    tunnel_emit_block(w.mesh->positions, &w.position_offset, w.mesh->normals, &w.normal_offset, angle, depth,
                      w.thickness, length);
    w.mesh->vertex_count = static_cast<uint16_t>(w.mesh->vertex_count + TUNNEL_BLOCK_VERTICES);
    w.mesh->index_count += TUNNEL_BLOCK_INDICES;
    // The first block gets template indices 5, 4, 6 and so on. The second block gets 25, 24, 26,
    // because each value rose by 20.
    for (uint32_t k = 0; k < TUNNEL_BLOCK_INDICES; ++k) {
        w.index_at[k] = w.index_template[k];
        w.index_template[k] = static_cast<uint16_t>(w.index_template[k] + TUNNEL_BLOCK_VERTICES);
    }
    w.index_at += TUNNEL_BLOCK_INDICES;
}

// A run from ps to pe: whole when its end is in the window, cut at the
// window end when only its start is.
void piece(Walk& w, int32_t ps, int32_t pe, int32_t angle, int32_t depth, int32_t length) {
    // A run whose end is in the window is emitted whole, even if it starts before lo. A run with
    // both ends outside emits nothing.
    const float fs = window_pos(w, ps);
    const float fe = window_pos(w, pe);
    if (in_window(w, fe)) {
        emit(w, angle, depth, length);
    } else if (in_window(w, fs)) {
        // The emitted length keeps the part that lies before hi. With fs 0.9, fe 1.1, hi 1.0 and
        // length 50, the cut is 50 * 0.1 / 0.2, which is 25.
        const float cut = static_cast<float>(length) * (w.hi - fs) / (fe - fs);
        emit(w, angle, depth, static_cast<int32_t>(cut));
    }
}

}  // namespace

// Three fixed courses, used for seeds 1 to 3. Each start continues from the previous segment's
// steps. In seed 1, segment 0 starts at 0 with heights 8, 5 and -7, which give 9, 15 and then 7,
// the start of segment 1. A chain that falls below zero is stored wrapped, so -1 appears as 65535.
// Unused pos and height slots are zero.
const TunnelSegment tunnel_presets[3][TUNNEL_SEGMENTS] = {
    {
        // seed 1
        {0, 3, {28, 72, 86, 0}, {8, 5, -7, 0}},       {7, 2, {66, 74, 0, 0}, {-5, 7, 0, 0}},
        {9, 2, {59, 86, 0, 0}, {-3, -3, 0, 0}},       {1, 1, {71, 0, 0, 0}, {7, 0, 0, 0}},
        {9, 2, {59, 91, 0, 0}, {8, 5, 0, 0}},         {24, 3, {15, 31, 69, 0}, {8, 8, 13, 0}},
        {56, 3, {16, 51, 88, 0}, {-12, 1, 15, 0}},    {61, 1, {93, 0, 0, 0}, {-13, 0, 0, 0}},
        {47, 4, {24, 37, 70, 85}, {-13, 5, -2, -9}},  {26, 3, {65, 81, 96, 0}, {-16, 5, -15, 0}},
        {65535, 1, {62, 0, 0, 0}, {12, 0, 0, 0}},     {12, 2, {79, 92, 0, 0}, {10, 3, 0, 0}},
        {27, 2, {57, 73, 0, 0}, {-12, 13, 0, 0}},     {28, 2, {72, 95, 0, 0}, {-16, 1, 0, 0}},
        {13, 2, {30, 81, 0, 0}, {-10, -7, 0, 0}},     {65530, 3, {48, 60, 75, 0}, {3, 11, -9, 0}},
        {0, 1, {68, 0, 0, 0}, {5, 0, 0, 0}},          {6, 3, {44, 82, 87, 0}, {9, -11, 1, 0}},
        {6, 4, {13, 24, 48, 58}, {12, 14, -15, -1}},  {16, 4, {21, 34, 46, 63}, {-10, 8, -9, -14}},
        {65525, 2, {44, 94, 0, 0}, {-1, -15, 0, 0}},  {35, 2, {41, 72, 0, 0}, {6, 7, 0, 0}},
        {50, 4, {14, 40, 78, 83}, {12, -8, -5, -16}}, {31, 3, {46, 53, 59, 0}, {-13, 5, -11, 0}},
        {11, 1, {77, 0, 0, 0}, {14, 0, 0, 0}},        {26, 2, {49, 84, 0, 0}, {2, -7, 0, 0}},
        {21, 3, {5, 46, 97, 0}, {-6, -4, 1, 0}},      {11, 2, {28, 75, 0, 0}, {-8, -6, 0, 0}},
        {65531, 2, {56, 61, 0, 0}, {6, 15, 0, 0}},    {18, 4, {26, 31, 37, 52}, {-16, -4, 1, -12}},
        {65521, 3, {38, 50, 62, 0}, {-12, -8, 7, 0}}, {35, 2, {17, 68, 0, 0}, {-13, 9, 0, 0}},
        {31, 2, {25, 70, 0, 0}, {-8, 1, 0, 0}},       {24, 3, {75, 80, 98, 0}, {-1, -13, -8, 0}},
        {65535, 3, {2, 45, 88, 0}, {13, 5, 13, 0}},   {33, 3, {83, 91, 97, 0}, {-15, 1, -10, 0}},
        {8, 4, {9, 18, 60, 89}, {-6, -15, -3, 11}},   {65529, 2, {72, 95, 0, 0}, {12, -3, 0, 0}},
        {2, 3, {28, 34, 88, 0}, {12, -7, -5, 0}},     {1, 2, {24, 68, 0, 0}, {8, 10, 0, 0}},
    },
    {
        // seed 2
        {0, 1, {86, 0, 0, 0}, {2, 0, 0, 0}},          {3, 1, {58, 0, 0, 0}, {8, 0, 0, 0}},
        {12, 2, {71, 96, 0, 0}, {9, -15, 0, 0}},      {6, 4, {69, 78, 87, 95}, {7, 8, -3, -13}},
        {5, 1, {98, 0, 0, 0}, {1, 0, 0, 0}},          {7, 2, {26, 65, 0, 0}, {11, 13, 0, 0}},
        {33, 4, {20, 27, 65, 97}, {15, 13, 15, -3}},  {11, 3, {46, 71, 90, 0}, {11, 1, 13, 0}},
        {39, 3, {45, 57, 76, 0}, {4, 8, 5, 0}},       {59, 1, {68, 0, 0, 0}, {8, 0, 0, 0}},
        {4, 1, {94, 0, 0, 0}, {-7, 0, 0, 0}},         {65532, 2, {83, 95, 0, 0}, {-10, 10, 0, 0}},
        {60, 2, {43, 88, 0, 0}, {7, -9, 0, 0}},       {65530, 2, {82, 91, 0, 0}, {14, 5, 0, 0}},
        {15, 1, {96, 0, 0, 0}, {2, 0, 0, 0}},         {18, 1, {96, 0, 0, 0}, {-9, 0, 0, 0}},
        {8, 2, {72, 81, 0, 0}, {12, 12, 0, 0}},       {34, 3, {20, 66, 74, 0}, {12, -6, 1, 0}},
        {42, 3, {28, 38, 56, 0}, {-5, 11, -14, 0}},   {33, 1, {96, 0, 0, 0}, {11, 0, 0, 0}},
        {45, 3, {19, 69, 85, 0}, {1, 13, 11, 0}},     {9, 3, {13, 59, 84, 0}, {1, -9, 11, 0}},
        {13, 1, {76, 0, 0, 0}, {7, 0, 0, 0}},         {21, 4, {16, 55, 69, 92}, {-1, 6, -1, 13}},
        {38, 2, {56, 84, 0, 0}, {-2, -8, 0, 0}},      {26, 1, {60, 0, 0, 0}, {1, 0, 0, 0}},
        {28, 3, {82, 90, 95, 0}, {-2, -7, -8, 0}},    {8, 1, {51, 0, 0, 0}, {-1, 0, 0, 0}},
        {6, 1, {81, 0, 0, 0}, {-4, 0, 0, 0}},         {1, 2, {48, 64, 0, 0}, {15, -14, 0, 0}},
        {2, 1, {64, 0, 0, 0}, {-12, 0, 0, 0}},        {65525, 4, {6, 48, 69, 74}, {-15, -13, -5, 15}},
        {33, 1, {79, 0, 0, 0}, {-9, 0, 0, 0}},        {23, 3, {24, 36, 75, 0}, {-11, -4, -1, 0}},
        {4, 4, {14, 25, 61, 78}, {-15, -7, 12, -14}}, {65514, 3, {33, 57, 80, 0}, {-5, -13, -16, 0}},
        {5, 4, {33, 42, 72, 95}, {-13, -5, -12, 6}},  {65515, 1, {66, 0, 0, 0}, {3, 0, 0, 0}},
        {47, 2, {58, 87, 0, 0}, {15, 6, 0, 0}},       {6, 3, {37, 68, 90, 0}, {8, -1, 1, 0}},
    },
    {
        // seed 3
        {0, 4, {16, 36, 67, 89}, {11, 9, -6, -8}},
        {6, 1, {65, 0, 0, 0}, {-5, 0, 0, 0}},
        {0, 2, {26, 58, 0, 0}, {-14, 6, 0, 0}},
        {65528, 2, {42, 81, 0, 0}, {7, 11, 0, 0}},
        {12, 3, {42, 61, 95, 0}, {-11, 9, -9, 0}},
        {0, 2, {44, 67, 0, 0}, {8, 2, 0, 0}},
        {12, 2, {24, 64, 0, 0}, {-5, 1, 0, 0}},
        {8, 1, {98, 0, 0, 0}, {-13, 0, 0, 0}},
        {65530, 3, {73, 81, 94, 0}, {-6, -12, 12, 0}},
        {51, 2, {38, 73, 0, 0}, {5, 15, 0, 0}},
        {9, 1, {76, 0, 0, 0}, {-8, 0, 0, 0}},
        {0, 3, {77, 83, 95, 0}, {-1, 5, -6, 0}},
        {65533, 1, {93, 0, 0, 0}, {1, 0, 0, 0}},
        {63, 2, {9, 52, 0, 0}, {-14, -15, 0, 0}},
        {32, 2, {4, 55, 0, 0}, {-5, -4, 0, 0}},
        {21, 3, {34, 69, 88, 0}, {-8, -8, -11, 0}},
        {65527, 4, {9, 37, 67, 85}, {-14, -11, 14, -16}},
        {26, 3, {32, 39, 83, 0}, {1, -16, 12, 0}},
        {24, 1, {64, 0, 0, 0}, {-11, 0, 0, 0}},
        {12, 2, {34, 72, 0, 0}, {-2, 12, 0, 0}},
        {22, 4, {11, 55, 60, 89}, {-3, 3, -16, 13}},
        {19, 2, {61, 66, 0, 0}, {10, -7, 0, 0}},
        {22, 2, {70, 98, 0, 0}, {1, 1, 0, 0}},
        {26, 2, {43, 80, 0, 0}, {1, -6, 0, 0}},
        {21, 2, {47, 85, 0, 0}, {-1, 6, 0, 0}},
        {26, 1, {80, 0, 0, 0}, {2, 0, 0, 0}},
        {29, 1, {90, 0, 0, 0}, {15, 0, 0, 0}},
        {45, 2, {31, 69, 0, 0}, {4, -2, 0, 0}},
        {47, 3, {22, 36, 84, 0}, {-7, -7, -7, 0}},
        {23, 1, {93, 0, 0, 0}, {9, 0, 0, 0}},
        {33, 3, {38, 59, 94, 0}, {-6, -3, -5, 0}},
        {16, 1, {87, 0, 0, 0}, {-15, 0, 0, 0}},
        {0, 3, {24, 60, 96, 0}, {3, -5, -2, 0}},
        {65531, 4, {13, 50, 65, 75}, {-7, 8, 9, 2}},
        {9, 4, {6, 22, 49, 69}, {15, 12, -9, -14}},
        {13, 1, {98, 0, 0, 0}, {-4, 0, 0, 0}},
        {8, 4, {17, 22, 63, 91}, {-7, 3, 9, 8}},
        {23, 2, {73, 83, 0, 0}, {8, -11, 0, 0}},
        {20, 3, {15, 33, 67, 0}, {5, 9, -3, 0}},
        {32, 1, {93, 0, 0, 0}, {-4, 0, 0, 0}},
    },
};

// The cell is written even when allocation fails, so the caller sees null. The mesh is first
// filled later by tunnel_build_mesh.
void tunnel_create(void** state_cell, Mesh* mesh) {
    (void)mesh;
    Tunnel* tunnel = static_cast<Tunnel*>(std::calloc(1, sizeof(Tunnel)));
    *state_cell = tunnel;
    if (!tunnel) return;
    // The wall clock, cut to 32 bits, becomes the seed.
    tunnel_generate(tunnel, static_cast<int32_t>(time(nullptr)));
}

void tunnel_generate(Tunnel* tunnel, int32_t seed) {
    // Kept so that tunnel_build_mesh regenerates the course only when it is asked for a different
    // seed.
    tunnel->seed = seed;
    // Seeding happens on both paths, so the random path gives the same course for the same seed.
    srand(static_cast<unsigned>(seed));
    // Clears unused step slots. On the random path this also leaves segment 0's start at 0.
    std::memset(tunnel->segments, 0, sizeof(tunnel->segments));
    if (seed >= 1 && seed <= 3) {
        const TunnelSegment* preset = tunnel_presets[seed - 1];
        for (uint32_t i = 0; i < TUNNEL_SEGMENTS; ++i) {
            TunnelSegment* s = &tunnel->segments[i];
            s->start = preset[i].start;
            s->count = preset[i].count;
            // The j < 4 test keeps a count above 4 from reading past the four slots.
            for (uint32_t j = 0; j < s->count && j < 4; ++j) {
                s->pos[j] = preset[i].pos[j];
                s->height[j] = preset[i].height[j];
            }
        }
    } else {
        for (uint32_t i = 0; i < TUNNEL_SEGMENTS; ++i) {
            TunnelSegment* s = &tunnel->segments[i];
            // Each start follows the previous segment's steps through chain_angle, so the strip
            // continues without a jump.
            if (i > 0) {
                const TunnelSegment* prev = &tunnel->segments[i - 1];
                int32_t x = prev->start;
                for (uint32_t j = 0; j < prev->count; ++j) x = chain_angle(x, prev->height[j]);
                s->start = static_cast<uint16_t>(x);
            }
            s->count = 4;
            for (uint32_t j = 0; j < 4; ++j) {
                int32_t p;
                if (j == 0) {
                    // The first step falls at depth 1 to 98 within the segment.
                    p = rand() % 98 + 1;
                } else {
                    // The next step comes 5 to 54 units later. With pos 60 and a roll of 90, p is
                    // 60 + 45 + 5 = 110. That is past 98, so count becomes 1 and the later slots
                    // stay zero.
                    p = s->pos[j - 1] + (rand() % 100) / 2 + 5;
                    if (p > 98) {
                        s->count = static_cast<uint8_t>(j);
                        break;
                    }
                }
                s->pos[j] = static_cast<uint16_t>(p);
                // Heights run from -16 to 15. A zero becomes 1, so every step moves at least one
                // 64th of a turn.
                int32_t h = rand() % 32 - 16;
                if (h == 0) h = 1;
                s->height[j] = static_cast<int16_t>(h);
            }
        }
    }
    // Both callers arrive with no live buffer. tunnel_create's block comes from calloc, and
    // tunnel_build_mesh frees the old buffer before it regenerates.
    tunnel->buffer = nullptr;
    tunnel->capacity = 0;
}

// One block spans angles angle to angle + 1, in 64ths of a turn, and radii 10 - thickness to 10.
// It writes 20 vertices of positions and normals, then moves both offsets on by 60 floats.
void tunnel_emit_block(float* positions, uint32_t* position_offset, float* normals, uint32_t* normal_offset,
                       int32_t angle, int32_t depth, float thickness, int32_t length) {
    // kAngleStep is a 64th of a turn, so angle 16 gives t0 of about 1.5708, a quarter turn.
    const float t0 = static_cast<float>(angle) * kAngleStep;
    const float t1 = static_cast<float>(angle + 1) * kAngleStep;
    const float c0 = cosine_at(t0 * kTableSteps);
    // Shifting the angle back by a quarter turn turns cosine into sine.
    const float s0 = cosine_at((t0 - 1.570796327f) * kTableSteps);
    const float c1 = cosine_at(t1 * kTableSteps);
    const float s1 = cosine_at((t1 - 1.570796327f) * kTableSteps);
    const float ri = 10.0f - thickness;
    // x uses the sine and y uses the cosine, so angle 0 lies on +y.
    const float i0[2] = {ri * s0, ri * c0}, i1[2] = {ri * s1, ri * c1};
    const float o0[2] = {10.0f * s0, 10.0f * c0}, o1[2] = {10.0f * s1, 10.0f * c1};
    // Depth and length are in tenths of z. Depth 100 with length 50 gives z0 = -10 and z1 = -15.
    // The 64-bit sum keeps depth + length from overflowing.
    const float z0 = static_cast<float>(-0.1 * depth);
    const float z1 = static_cast<float>(-0.1 * (static_cast<int64_t>(depth) + length));
    struct Corner {
        const float* xy;
        float z;
    };
    const Corner corners[TUNNEL_BLOCK_VERTICES] = {
        {i0, z0}, {i1, z0}, {i1, z1}, {i0, z1},  // inner face
        {o0, z0}, {o1, z0}, {i1, z0}, {i0, z0},  // near end
        {o1, z0}, {o1, z1}, {i1, z1}, {i1, z0},  // side at the second angle
        {o1, z1}, {o0, z1}, {i0, z1}, {i1, z1},  // far end
        {o0, z1}, {o0, z0}, {i0, z0}, {i0, z1},  // side at the first angle
    };
    float* p = positions + *position_offset;
    float* n = normals + *normal_offset;
    for (uint32_t v = 0; v < TUNNEL_BLOCK_VERTICES; ++v) {
        p[3 * v] = corners[v].xy[0];
        p[3 * v + 1] = corners[v].xy[1];
        p[3 * v + 2] = corners[v].z;
        // Only the two end faces get unit normals along z. The other twelve vertices keep (0.1,
        // 0.1, 0.1).
        float nx = 0.1f, ny = 0.1f, nz = 0.1f;
        // The near end faces +z and the far end faces -z, since z falls as depth grows.
        if (v >= 4 && v < 8) nx = 0.0f, ny = 0.0f, nz = 1.0f;
        if (v >= 12 && v < 16) nx = 0.0f, ny = 0.0f, nz = -1.0f;
        n[3 * v] = nx;
        n[3 * v + 1] = ny;
        n[3 * v + 2] = nz;
    }
    *position_offset += 3 * TUNNEL_BLOCK_VERTICES;
    *normal_offset += 3 * TUNNEL_BLOCK_VERTICES;
}

void tunnel_build_mesh(void** state_cell, Mesh* mesh, int32_t seed, float lo, float hi, float thickness) {
    Tunnel* tunnel = static_cast<Tunnel*>(*state_cell);
    if (!tunnel || !mesh) return;
    Walk w;
    w.lo = static_cast<float>(static_cast<double>(lo) - 0.01);
    w.hi = static_cast<float>(static_cast<double>(hi) + 0.01);
    // A new seed drops the old buffer and regenerates the course, so capacity starts again from
    // zero.
    if (seed != tunnel->seed) {
        std::free(tunnel->buffer);
        tunnel->buffer = nullptr;
        tunnel->capacity = 0;
        tunnel_generate(tunnel, seed);
    }
    // An upper bound on the blocks to build. Each segment has count + 1 depth runs and one block
    // for each unit of |height|. total is the course length: 100 units for each segment plus 4 for
    // each step block.
    uint32_t blocks = 0;
    int32_t total = 4000;
    for (const TunnelSegment& s : tunnel->segments) {
        const uint32_t count = s.count < 4 ? s.count : 4;
        blocks += count + 1;
        for (uint32_t j = 0; j < count; ++j) {
            blocks += static_cast<uint32_t>(magnitude(s.height[j]));
            total += 4 * magnitude(s.height[j]);
        }
    }
    const uint32_t vertices = TUNNEL_BLOCK_VERTICES * blocks;
    const uint32_t indices = TUNNEL_BLOCK_INDICES * blocks;
    // Each vertex takes 12 bytes of position and 12 of normal, and each index takes 2. For 100
    // blocks that is 2000 vertices and 3000 indices, which makes 54000 bytes.
    const uint32_t size = 24 * vertices + 2 * indices;
    mesh->vertex_count = 0;
    mesh->index_count = 0;
    mesh->uv_sets = 0;
    // Any old line list is freed, because the new triangles would not match it.
    std::free(mesh->line_indices);
    mesh->line_indices = nullptr;
    // The buffer only grows. A smaller course reuses it, and a failed allocation leaves capacity
    // 0.
    if (tunnel->capacity < size) {
        std::free(tunnel->buffer);
        tunnel->buffer = static_cast<uint8_t*>(std::calloc(size, 1));
        tunnel->capacity = tunnel->buffer ? size : 0;
    }
    // On failure the mesh keeps zero counts and null arrays.
    if (!tunnel->buffer) {
        mesh->positions = nullptr;
        mesh->indices = nullptr;
        mesh->normals = nullptr;
        return;
    }
    mesh->positions = reinterpret_cast<float*>(tunnel->buffer);
    // Positions come first, then indices, then normals. 2 * indices is 60 bytes for each block, so
    // the normals start on a four-byte boundary.
    mesh->indices = reinterpret_cast<uint16_t*>(tunnel->buffer + 12 * static_cast<size_t>(vertices));
    mesh->normals = reinterpret_cast<float*>(tunnel->buffer + 12 * static_cast<size_t>(vertices) + 2 * indices);
    w.mesh = mesh;
    w.scale = 1.0f / static_cast<float>(total);
    w.thickness = thickness;
    w.position_offset = 0;
    w.normal_offset = 0;
    w.index_at = mesh->indices;
    std::memcpy(w.index_template, kBlockTemplate, sizeof(kBlockTemplate));
    // Starts at the counted total, so emit stops before it can pass the end of the buffer.
    w.blocks_left = blocks;

    // Course position, in the units of total. It rises by 4 for each step block and by the depth
    // distance for each run.
    int32_t o = 0;
    for (uint32_t i = 0; i < TUNNEL_SEGMENTS; ++i) {
        const TunnelSegment& s = tunnel->segments[i];
        const uint32_t count = s.count < 4 ? s.count : 4;
        // Segment i covers depths 100i to 100i + 100, which is z from -10i down to -10(i + 1).
        const int32_t base = 100 * static_cast<int32_t>(i);
        int32_t a = s.start;
        // A segment with no steps is a single run of 100 at its start angle.
        const int32_t first = count > 0 ? s.pos[0] : 100;
        // The run ends one unit past the first step's depth, where the one-unit step blocks at
        // that depth also end.
        piece(w, o, o + first, a, base, count > 0 ? first + 1 : 100);
        o += first;
        for (uint32_t j = 0; j < count; ++j) {
            const int32_t h = s.height[j];
            const int32_t p = s.pos[j];
            if (h > 0) {
                for (int32_t k = 1; k <= h; ++k) {
                    // Step blocks use up course length, so the window sweeps over them as it does
                    // over the runs.
                    o += 4;
                    // Step blocks have length 1, so each one is simply kept or dropped by its
                    // position, without a cut.
                    if (in_window(w, window_pos(w, o))) emit(w, a + k, base + p, 1);
                }
                // With a = 0 and h = 3, the blocks sit at angles 1, 2 and 3, and the strip carries
                // on at 4, as chain_angle gives.
                a = a + h + 1;
            } else {
                for (int32_t k = 1; k <= -h; ++k) {
                    o += 4;
                    if (in_window(w, window_pos(w, o))) emit(w, a - k, base + p, 1);
                }
                // With a = 10 and h = -2, the blocks sit at 9 and 8, and the strip carries on at
                // 7.
                a = a + h - 1;
            }
            const bool last = j + 1 == count;
            // The last run fills to the segment's depth 100 with no extra unit, because the next
            // segment starts its own run there. Runs before it reach one unit into the next step's
            // row.
            const int32_t advance = last ? 100 - p : s.pos[j + 1] - p;
            piece(w, o, o + advance, a, base + p, last ? advance : advance + 1);
            o += advance;
        }
    }
}

// Frees the buffer that holds the mesh arrays, then the state. The cell is cleared, so a second
// call returns at once.
void tunnel_free(void** state_cell, Mesh* mesh) {
    (void)mesh;
    Tunnel* tunnel = static_cast<Tunnel*>(*state_cell);
    if (!tunnel) return;
    std::free(tunnel->buffer);
    std::free(tunnel);
    *state_cell = nullptr;
}
