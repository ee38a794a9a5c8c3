// Records added to a demo's pools by hand, as the loader would leave them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "database/demo.h"
#include "database/pool.h"

// A zeroed record added to the pool: its slot, the record in *out.
template <class T>
uint16_t vt_test_add(HandlePool* pool, T** out = nullptr) {
    uint16_t slot = pool_add(pool);
    T* r = pool_item<T>(slot, pool);
    EXPECT_NE(r, nullptr);
    if (r) std::memset(static_cast<void*>(r), 0, sizeof(T));
    if (out) *out = r;
    return slot;
}

// A width x height RGB render target as a new Bitmap of the pool: its
// texture made from rgb (storage only when null), filtered linearly (with
// mipmaps for filter 2) and left bound; its slot in *slot.
Bitmap* vt_test_add_target(HandlePool* bitmaps, int width, int height, const uint8_t* rgb = nullptr,
                           uint16_t* slot = nullptr, uint8_t filter = 1);
