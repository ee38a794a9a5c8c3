/*
 * Builds and frees the shared cosine table that cosine_at reads: 8192 floats, where entry i holds
 * the cosine of i times a fixed step.
 */
#include "database/cosine.h"

#include <cmath>
#include <cstdlib>

float* cosine_table = nullptr;

enum { COS_TABLE_SIZE = 8192 };

void cosine_build_table() {
    // A second build keeps the table already made.
    if (cosine_table) return;
    float* table = static_cast<float*>(std::malloc(COS_TABLE_SIZE * sizeof(float)));
    if (!table) return;
    table[0] = 1.0f;
    for (int i = 1; i < COS_TABLE_SIZE; ++i) {
        double angle = static_cast<double>(static_cast<float>(i)) * 0.0015339807861328126;
        table[i] = static_cast<float>(std::cos(angle));
    }
    // The table is published only once every entry is filled.
    cosine_table = table;
}

void cosine_free_table() {
    std::free(cosine_table);
    cosine_table = nullptr;
}
