// Handle pools: fixed-capacity ordered containers of same-size records.
// Slots (stable, 1-based, 0 = none) address elements; positions (1-based)
// give their order. HandlePool8 is the 255-slot twin.
#pragma once
#include <cstdint>

#include "runtime/base/debug_check.h"

enum : uint32_t { POOL_CAPACITY = 4096, POOL8_CAPACITY = 255 };

struct HandlePool {
    uint32_t elem_size;
    void* items[POOL_CAPACITY];
    uint16_t used[POOL_CAPACITY];
    uint16_t refcount[POOL_CAPACITY];
    uint16_t next_free;  // POOL_CAPACITY + 1 when full
    uint16_t count;
    uint16_t order[POOL_CAPACITY];
    uint16_t slot_positions[POOL_CAPACITY];
};

struct HandlePool8 {
    uint32_t elem_size;
    void* items[POOL8_CAPACITY];
    uint8_t used[POOL8_CAPACITY];
    uint16_t refcount[POOL8_CAPACITY];
    uint8_t next_free;  // 0 when full
    uint8_t count;
    uint8_t order[POOL8_CAPACITY];
    uint8_t slot_positions[POOL8_CAPACITY];
};

// Slot and position arguments are taken wide so that a value read from a
// description is range-checked, never silently narrowed onto another slot.
HandlePool* pool_create(uint32_t elem_size);
uint16_t pool_add(HandlePool* pool);
uint16_t pool_insert_at(uint32_t position, HandlePool* pool);
void* pool_get(uint32_t slot, const HandlePool* pool);
void* pool_at(uint32_t position, const HandlePool* pool);
uint16_t pool_slot_at(uint32_t position, const HandlePool* pool);
uint16_t pool_position_of(uint32_t slot, const HandlePool* pool);
void pool_remove_at(uint32_t position, HandlePool* pool);
int32_t pool_remove_if_unreferenced(uint32_t position, HandlePool* pool);
void pool_swap(uint32_t a, uint32_t b, HandlePool* pool);
uint32_t pool_ref(uint32_t slot, HandlePool* pool);
uint16_t pool_unref(uint32_t slot, HandlePool* pool);
uint8_t pool_is_removable_at(uint32_t position, const HandlePool* pool);
HandlePool* pool_clone(const HandlePool* pool);
void pool_destroy(HandlePool* pool);

HandlePool8* pool8_create(uint32_t elem_size);
uint8_t pool8_add(HandlePool8* pool);
uint8_t pool8_insert_at(uint32_t position, HandlePool8* pool);
void* pool8_get(uint32_t slot, const HandlePool8* pool);
void* pool8_at(uint32_t position, const HandlePool8* pool);
uint8_t pool8_slot_at(uint32_t position, const HandlePool8* pool);
uint8_t pool8_position_of(uint32_t slot, const HandlePool8* pool);
void pool8_remove_at(uint32_t position, HandlePool8* pool);
int32_t pool8_remove_if_unreferenced(uint32_t position, HandlePool8* pool);
void pool8_swap(uint32_t a, uint32_t b, HandlePool8* pool);
uint32_t pool8_ref(uint32_t slot, HandlePool8* pool);
uint16_t pool8_unref(uint32_t slot, HandlePool8* pool);
uint8_t pool8_is_removable_at(uint32_t position, const HandlePool8* pool);
HandlePool8* pool8_clone(const HandlePool8* pool);
void pool8_destroy(HandlePool8* pool);

// Typed, checked lookups: null for slot 0, an empty slot or one out of range.
// The debug builds check that the pool holds records of type T.
template <class T>
inline T* pool_item(uint32_t slot, const HandlePool* pool) {
    VT_DEBUG_CHECK(!pool || pool->elem_size == sizeof(T), "pool read as another record type");
    return pool ? static_cast<T*>(pool_get(slot, pool)) : nullptr;
}
template <class T>
inline T* pool_item_at(uint32_t position, const HandlePool* pool) {
    VT_DEBUG_CHECK(!pool || pool->elem_size == sizeof(T), "pool read as another record type");
    return pool ? static_cast<T*>(pool_at(position, pool)) : nullptr;
}
template <class T>
inline T* pool8_item_at(uint32_t position, const HandlePool8* pool) {
    VT_DEBUG_CHECK(!pool || pool->elem_size == sizeof(T), "pool read as another record type");
    return pool ? static_cast<T*>(pool8_at(position, pool)) : nullptr;
}
