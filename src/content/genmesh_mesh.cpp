// Mesh helpers shared by the Genmesh generators and the manipulators:
// smooth vertex normals, and a point list through a matrix.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "content/genmesh.h"

// Averages the face normals around each vertex: each triangle's (b - a) x (c - a) is normalised
// and added to its three corners, and a vertex used k > 1 times is divided by k, so the result is
// an average rather than unit length. Out-of-range triangles are skipped; missing positions or
// indices, or a failed count allocation, leave all normals zero.
void genmesh_smooth_normals(Mesh* mesh) {
    if (!mesh || !mesh->normals) return;
    const uint32_t n = mesh->vertex_count;
    if (n == 0) return;
    float* normals = mesh->normals;
    std::memset(normals, 0, static_cast<size_t>(n) * 3 * sizeof(float));
    uint32_t* uses = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    if (!uses) return;
    const float* p = mesh->positions;
    const uint16_t* idx = mesh->indices;
    const uint32_t triangles = (p && idx) ? mesh->index_count / 3 : 0;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t a = idx[3 * static_cast<size_t>(t)];
        const uint32_t b = idx[3 * static_cast<size_t>(t) + 1];
        const uint32_t c = idx[3 * static_cast<size_t>(t) + 2];
        if (a >= n || b >= n || c >= n) continue;  // never reach past the arrays
        ++uses[a];
        ++uses[b];
        ++uses[c];
        const float* pa = &p[3 * a];
        const float* pb = &p[3 * b];
        const float* pc = &p[3 * c];
        const float ux = pb[0] - pa[0], uy = pb[1] - pa[1], uz = pb[2] - pa[2];
        const float vx = pc[0] - pa[0], vy = pc[1] - pa[1], vz = pc[2] - pa[2];
        float nx = uy * vz - uz * vy;
        float ny = uz * vx - ux * vz;
        float nz = ux * vy - uy * vx;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A near-degenerate triangle (length below 0.001) is added unnormalised, so it contributes
        // almost nothing.
        if (length >= 0.001f) {
            const float inv = 1.0f / length;
            nx = nx * inv;
            ny = ny * inv;
            nz = nz * inv;
        }
        for (uint32_t v : {a, b, c}) {
            normals[3 * v] += nx;
            normals[3 * v + 1] += ny;
            normals[3 * v + 2] += nz;
        }
    }
    for (uint32_t v = 0; v < n; ++v) {
        // Vertices used once keep their single face normal; unused ones stay zero.
        if (uses[v] <= 1) continue;
        const float inv = 1.0f / static_cast<float>(uses[v]);
        normals[3 * v] *= inv;
        normals[3 * v + 1] *= inv;
        normals[3 * v + 2] *= inv;
    }
    std::free(uses);
}

// Each point is taken as the column (x, y, z, 1): rows 0 to 2 of m plus the translation m[12..14],
// with no divide by w. The caller frees the malloc'ed result; a count of 0 still returns one
// float, and null points give zeros.
float* genmesh_transform_points(const float* points, uint32_t count, const float* m) {
    const size_t floats = static_cast<size_t>(count) * 3;
    float* out = static_cast<float*>(std::malloc(floats ? floats * sizeof(float) : sizeof(float)));
    if (!out) return nullptr;
    if (!points) {
        std::memset(out, 0, floats * sizeof(float));
        return out;
    }
    for (size_t i = 0; i < floats; i += 3) {
        const float x = points[i], y = points[i + 1], z = points[i + 2];
        out[i] = x * m[0] + y * m[4] + m[12] + z * m[8];
        out[i + 1] = x * m[1] + y * m[5] + m[13] + z * m[9];
        out[i + 2] = x * m[2] + y * m[6] + m[14] + z * m[10];
    }
    return out;
}
