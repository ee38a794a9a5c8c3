// Genmesh types and the block tunnel: one rebuild per iteration.
#include <cstdlib>
#include <cstring>

#include "bench_support.h"
#include "content/genmesh.h"
#include "content/tunnel.h"

namespace {

struct MeshCase {
    const char* name;
    uint8_t type;
    float p[4];     // parameters of the first rebuild
    float step[4];  // added per rebuild
    int32_t seed;   // srand before the reference rebuilds
};

const MeshCase mesh_cases[] = {
    {"water", GENMESH_WATER, {0.5f, 0, 0, 0}, {0.7f, 0, 0, 0}, 11},
    {"wave", GENMESH_WAVE, {0.0f, 0, 0, 0}, {0.05f, 0, 0, 0}, 0},
    {"spiral", GENMESH_SPIRAL, {0.01f, 2.0f, 0, 0}, {0.003f, 0.01f, 0, 0}, 0},
    {"cone", GENMESH_CONE, {48.0f, 5.0f, 0.6f, 0}, {0.0f, 0.01f, 0.001f, 0}, 0},
    {"cone/resized", GENMESH_CONE, {8.0f, 5.0f, 0.6f, 0}, {1.0f, 0.0f, 0.0f, 0}, 0},
    {"tunnel/1", GENMESH_TUNNEL, {0.0f, 6.0f, 1.0f, 0.5f}, {0.05f, 0.05f, 0, 0}, 0},
    {"tunnel/2", GENMESH_TUNNEL, {2.0f, 12.0f, 2.0f, 0.3f}, {0.05f, 0.05f, 0, 0}, 0},
    {"tunnel/3", GENMESH_TUNNEL, {10.0f, 40.0f, 3.0f, 0.8f}, {0.05f, 0.05f, 0, 0}, 0},
};

// Hashes positions and normals at 12 bytes per vertex, uv1 at 8 bytes per vertex and indices at 2
// bytes each. Any array that is null is skipped, and each result is chained onto h.
uint64_t mesh_hash(const Mesh& m, uint64_t h) {
    const size_t v = m.vertex_count;
    if (m.positions) h = bench_hash(m.positions, 12 * v, h);
    if (m.normals) h = bench_hash(m.normals, 12 * v, h);
    if (m.indices) h = bench_hash(m.indices, 2 * static_cast<size_t>(m.index_count), h);
    if (m.uv1) h = bench_hash(m.uv1, 8 * v, h);
    return h;
}

struct MeshRun {
    uint8_t type;
    void* cell = nullptr;
    Mesh mesh;
    float p[32] = {};
    explicit MeshRun(const MeshCase& c) : type(c.type) {
        // The mesh is zeroed before genmesh_create, and p beyond the first four values stays 0.
        std::memset(&mesh, 0, sizeof mesh);
        genmesh_create(type, &cell, &mesh);
        for (int i = 0; i < 4; ++i) p[i] = c.p[i];
    }
    void rebuild(const MeshCase& c) {
        genmesh_generate(type, p, &cell, &mesh);
        for (int i = 0; i < 4; ++i) p[i] += c.step[i];
        // The cone wraps its first parameter back to the start once it passes 200. So cone/resized
        // runs 8, 9, ... 200 and then 8 again, while the plain cone, with step 0, never wraps.
        if (type == GENMESH_CONE && p[0] > 200.0f) p[0] = c.p[0];
    }
    ~MeshRun() { genmesh_free(type, &cell, &mesh); }
};

void run_mesh(benchmark::State& state, const MeshCase* c) {
    uint64_t h = bench_hash(nullptr, 0);
    {
        // Seeding first makes the reference rebuilds see the same rand() sequence each run, so the
        // hash over 40 rebuilds is repeatable.
        std::srand(static_cast<unsigned>(c->seed));
        // ref lives only in this block, so its state and mesh are freed before the timed run
        // starts.
        MeshRun ref(*c);
        for (int k = 0; k < 40; ++k) {
            ref.rebuild(*c);
            h = mesh_hash(ref.mesh, h);
        }
    }
    // A checksum mismatch returns before any timing.
    if (!bench_check(state, std::string("genmesh/") + c->name, h)) return;
    // The timed run starts afresh from the case's first parameters, without reseeding.
    MeshRun run(*c);
    for (auto _ : state) {
        run.rebuild(*c);
        benchmark::DoNotOptimize(run.mesh.positions);
        benchmark::ClobberMemory();
    }
}

}  // namespace

void bench_register_genmesh() {
    for (const MeshCase& c : mesh_cases) {
        const std::string name = std::string("genmesh/") + c.name;
        benchmark::RegisterBenchmark(name.c_str(), run_mesh, &c)->Unit(benchmark::kMicrosecond);
    }
}
