// Placeholder: replaced when this module lands.
#include "database/pool.h"

// Returns a null pool whatever elem_size asks for.
HandlePool* pool_create(uint32_t elem_size) { return {}; }
// Returns slot 0, which the records read as no item, and adds nothing to the pool.
uint16_t pool_add(HandlePool* pool) { return {}; }
uint16_t pool_insert_at(uint32_t position, HandlePool* pool) { return {}; }
// Returns null for any slot, so a lookup through here finds no item.
void* pool_get(uint32_t slot, const HandlePool* pool) { return {}; }
void* pool_at(uint32_t position, const HandlePool* pool) { return {}; }
uint16_t pool_slot_at(uint32_t position, const HandlePool* pool) { return {}; }
uint16_t pool_position_of(uint32_t slot, const HandlePool* pool) { return {}; }
// Removes nothing, and the pool is left as it was.
void pool_remove_at(uint32_t position, HandlePool* pool) {}
// Returns 0 and leaves the pool unchanged.
int32_t pool_remove_if_unreferenced(uint32_t position, HandlePool* pool) { return {}; }
void pool_swap(uint32_t a, uint32_t b, HandlePool* pool) {}
// Returns a count of 0 without touching the pool.
uint32_t pool_ref(uint32_t slot, HandlePool* pool) { return {}; }
uint16_t pool_unref(uint32_t slot, HandlePool* pool) { return {}; }
uint8_t pool_is_removable_at(uint32_t position, const HandlePool* pool) { return {}; }
// Returns a null pool, and nothing is copied.
HandlePool* pool_clone(const HandlePool* pool) { return {}; }
void pool_destroy(HandlePool* pool) {}
// The 8-bit-handle functions from here down act like those above: each returns zero or null, or
// has no effect.
HandlePool8* pool8_create(uint32_t elem_size) { return {}; }
uint8_t pool8_add(HandlePool8* pool) { return {}; }
uint8_t pool8_insert_at(uint32_t position, HandlePool8* pool) { return {}; }
void* pool8_get(uint32_t slot, const HandlePool8* pool) { return {}; }
void* pool8_at(uint32_t position, const HandlePool8* pool) { return {}; }
uint8_t pool8_slot_at(uint32_t position, const HandlePool8* pool) { return {}; }
uint8_t pool8_position_of(uint32_t slot, const HandlePool8* pool) { return {}; }
void pool8_remove_at(uint32_t position, HandlePool8* pool) {}
int32_t pool8_remove_if_unreferenced(uint32_t position, HandlePool8* pool) { return {}; }
void pool8_swap(uint32_t a, uint32_t b, HandlePool8* pool) {}
uint32_t pool8_ref(uint32_t slot, HandlePool8* pool) { return {}; }
uint16_t pool8_unref(uint32_t slot, HandlePool8* pool) { return {}; }
uint8_t pool8_is_removable_at(uint32_t position, const HandlePool8* pool) { return {}; }
HandlePool8* pool8_clone(const HandlePool8* pool) { return {}; }
void pool8_destroy(HandlePool8* pool) {}
