// Handle pools. One set of templates serves both twins; the wrappers below
// give them their module names and widths.
#include "database/pool.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// The slot and position type of a pool: uint16_t or uint8_t.
template <class P>
using Slot = std::remove_cv_t<std::remove_reference_t<decltype(P::order[0])>>;

// The capacity comes from the extent of the used array: 4096 for HandlePool, 255 for HandlePool8.
template <class P>
constexpr uint32_t capacity_of() {
    return sizeof(P::used) / sizeof(P::used[0]);
}

template <class P, uint32_t FULL>
P* p_create(uint32_t elem_size) {
    // calloc zeroes every array, so a new pool has count 0, null items, no used slots and no
    // references.
    P* pool = static_cast<P*>(std::calloc(1, sizeof(P)));
    if (!pool) return nullptr;
    pool->elem_size = elem_size;
    // Slots are 1-based, so slot 1 is the first free one; 0 in any slot field means none.
    pool->next_free = 1;
    return pool;
}

// A size of 0 still asks for one byte, because a non-null item is what p_remove and p_clone treat
// as present.
template <class P>
void* p_new_element(const P* pool) {
    // Zeroed, so a record that its reader abandons half-filled holds no garbage.
    return std::calloc(1, pool->elem_size ? pool->elem_size : 1);
}

// Takes the lowest free slot, places it at a position in the order and returns the slot, or 0 when
// the pool is null or full.
template <class P, uint32_t FULL>
uint32_t p_insert(uint32_t position, bool append, P* pool) {
    constexpr uint32_t cap = capacity_of<P>();
    if (!pool || pool->count >= cap) return 0;
    uint32_t s = pool->next_free;
    if (s == 0 || s > cap) return 0;  // inconsistent marker: refuse rather than reach out
    pool->items[s - 1] = p_new_element(pool);
    pool->used[s - 1] = static_cast<Slot<P>>(s);
    // Removal leaves the reference count as it was, so a reused slot starts again at 0 here.
    pool->refcount[s - 1] = 0;

    uint32_t count = pool->count;
    // Position 0 is read as the front; append, or a position past the end, puts the element last.
    if (position == 0) position = 1;
    if (append || position > count) {
        position = count + 1;
    } else {
        // Moves the entries from position count down to position one step later and fixes each
        // moved slot's recorded position. Example: with count 3, inserting at 2 moves the slots at
        // 3 and 2 to 4 and 3. With position 1, p reaches 0 and the unsigned loop ends there.
        for (uint32_t p = count; p >= position; --p) {
            uint32_t moved = pool->order[p - 1];
            pool->order[p] = pool->order[p - 1];
            pool->slot_positions[moved - 1] = static_cast<Slot<P>>(p + 1);
        }
    }
    pool->order[position - 1] = static_cast<Slot<P>>(s);
    pool->slot_positions[s - 1] = static_cast<Slot<P>>(position);
    pool->count = static_cast<Slot<P>>(count + 1);

    // HandlePool marks full with 4097; HandlePool8 uses 0, since 256 does not fit its uint8_t
    // field.
    if (count + 1 == cap) {
        pool->next_free = static_cast<Slot<P>>(FULL);
    } else {
        uint32_t t = s + 1;  // every slot below s is in use
        while (t <= cap && pool->used[t - 1] != 0) ++t;
        pool->next_free = static_cast<Slot<P>>(t);
    }
    return s;
}

template <class P>
void* p_get(uint32_t slot, const P* pool) {
    if (!pool || slot == 0 || slot > capacity_of<P>()) return nullptr;
    // A slot in range that was never filled, or has been removed, reads as null.
    if (pool->used[slot - 1] == 0) return nullptr;
    return pool->items[slot - 1];
}

template <class P>
uint32_t p_slot_at(uint32_t position, const P* pool) {
    // Positions past count give 0 even though order has room for them.
    if (!pool || position == 0 || position > capacity_of<P>() || position > pool->count) return 0;
    return pool->order[position - 1];
}

template <class P>
void* p_at(uint32_t position, const P* pool) {
    return p_get(p_slot_at(position, pool), pool);
}

template <class P>
uint32_t p_position_of(uint32_t slot, const P* pool) {
    if (!pool || slot == 0 || slot > capacity_of<P>()) return 0;
    // Removal zeroes this entry, so an empty slot reports position 0.
    return pool->slot_positions[slot - 1];
}

// 0 removed, 1 still referenced, 2 nothing there.
template <class P>
int32_t p_remove(uint32_t position, bool only_unreferenced, P* pool) {
    constexpr uint32_t cap = capacity_of<P>();
    uint32_t s = p_slot_at(position, pool);
    if (s == 0 || pool->items[s - 1] == nullptr) return 2;
    if (only_unreferenced && pool->refcount[s - 1] != 0) return 1;

    std::free(pool->items[s - 1]);
    pool->items[s - 1] = nullptr;
    pool->used[s - 1] = 0;
    pool->slot_positions[s - 1] = 0;

    uint32_t count = pool->count;
    bool was_full = count == cap;
    // Keeps next_free at the lowest free slot. The was_full test is needed because the full
    // marker, 4097 or 0, may not compare above s: removing slot 7 from a full HandlePool8 sets
    // next_free from 0 to 7.
    if (was_full || s < pool->next_free) pool->next_free = static_cast<Slot<P>>(s);

    // Closes the gap: every later element moves one position earlier, and its slot_positions entry
    // follows it.
    for (uint32_t p = position; p < count; ++p) {
        uint32_t moved = pool->order[p];
        pool->order[p - 1] = pool->order[p];
        pool->slot_positions[moved - 1] = static_cast<Slot<P>>(p);
    }
    pool->order[count - 1] = 0;
    pool->count = static_cast<Slot<P>>(count - 1);
    return 0;
}

template <class P>
void p_swap(uint32_t a, uint32_t b, P* pool) {
    uint32_t sa = p_slot_at(a, pool);
    uint32_t sb = p_slot_at(b, pool);
    if (sa == 0 || sb == 0 || a == b) return;
    pool->order[a - 1] = static_cast<Slot<P>>(sb);
    pool->order[b - 1] = static_cast<Slot<P>>(sa);
    // The two slots' recorded positions are exchanged too, keeping order and slot_positions
    // inverse to each other.
    auto pa = pool->slot_positions[sa - 1];
    pool->slot_positions[sa - 1] = pool->slot_positions[sb - 1];
    pool->slot_positions[sb - 1] = pa;
}

template <class P>
uint32_t p_ref(uint32_t slot, P* pool) {
    // Counts on any slot in range, occupied or not, and returns the slot unchanged.
    if (pool && slot != 0 && slot <= capacity_of<P>())
        pool->refcount[slot - 1] = static_cast<uint16_t>(pool->refcount[slot - 1] + 1);
    return slot;
}

template <class P>
uint16_t p_unref(uint32_t slot, P* pool) {
    if (!pool || slot == 0 || slot > capacity_of<P>()) return 0;
    // A count already at 0 stays there; the return value is the count left.
    if (pool->refcount[slot - 1] > 0) --pool->refcount[slot - 1];
    return pool->refcount[slot - 1];
}

template <class P>
uint8_t p_is_removable_at(uint32_t position, const P* pool) {
    uint32_t s = p_slot_at(position, pool);
    // True exactly when p_remove with only_unreferenced would remove the element and return 0.
    return s != 0 && pool->items[s - 1] != nullptr && pool->refcount[s - 1] == 0;
}

template <class P>
P* p_clone(const P* pool) {
    if (!pool) return nullptr;
    P* copy = static_cast<P*>(std::malloc(sizeof(P)));
    if (!copy) return nullptr;
    // The memcpy also copies the item pointers; the loop below replaces each non-null one with a
    // copy of its record, so the clone shares no record memory.
    std::memcpy(copy, pool, sizeof(P));
    for (uint32_t i = 0; i < capacity_of<P>(); ++i) {
        if (!pool->items[i]) continue;
        copy->items[i] = std::malloc(pool->elem_size ? pool->elem_size : 1);
        if (copy->items[i]) std::memcpy(copy->items[i], pool->items[i], pool->elem_size);
    }
    return copy;
}

template <class P>
void p_destroy(P* pool) {
    if (!pool) return;
    // Frees the records reachable through order, last position first; with count 0 the loop does
    // not run.
    for (uint32_t p = pool->count; p >= 1; --p) {
        uint32_t s = pool->order[p - 1];
        if (s != 0 && s <= capacity_of<P>()) {
            std::free(pool->items[s - 1]);
            pool->items[s - 1] = nullptr;
        }
    }
    std::free(pool);
}

constexpr uint32_t POOL_FULL = POOL_CAPACITY + 1;
constexpr uint32_t POOL8_FULL = 0;

}  // namespace

HandlePool* pool_create(uint32_t elem_size) { return p_create<HandlePool, POOL_FULL>(elem_size); }
// Appends at the end; the position argument is unused when append is true.
uint16_t pool_add(HandlePool* pool) { return static_cast<uint16_t>(p_insert<HandlePool, POOL_FULL>(0, true, pool)); }
uint16_t pool_insert_at(uint32_t position, HandlePool* pool) {
    return static_cast<uint16_t>(p_insert<HandlePool, POOL_FULL>(position, false, pool));
}
void* pool_get(uint32_t slot, const HandlePool* pool) { return p_get(slot, pool); }
void* pool_at(uint32_t position, const HandlePool* pool) { return p_at(position, pool); }
uint16_t pool_slot_at(uint32_t position, const HandlePool* pool) {
    return static_cast<uint16_t>(p_slot_at(position, pool));
}
uint16_t pool_position_of(uint32_t slot, const HandlePool* pool) {
    return static_cast<uint16_t>(p_position_of(slot, pool));
}
// The status from p_remove is dropped here; pool_remove_if_unreferenced returns it as 0, 1 or 2.
void pool_remove_at(uint32_t position, HandlePool* pool) { p_remove(position, false, pool); }
int32_t pool_remove_if_unreferenced(uint32_t position, HandlePool* pool) { return p_remove(position, true, pool); }
void pool_swap(uint32_t a, uint32_t b, HandlePool* pool) { p_swap(a, b, pool); }
uint32_t pool_ref(uint32_t slot, HandlePool* pool) { return p_ref(slot, pool); }
uint16_t pool_unref(uint32_t slot, HandlePool* pool) { return p_unref(slot, pool); }
uint8_t pool_is_removable_at(uint32_t position, const HandlePool* pool) { return p_is_removable_at(position, pool); }
HandlePool* pool_clone(const HandlePool* pool) { return p_clone(pool); }
void pool_destroy(HandlePool* pool) { p_destroy(pool); }

HandlePool8* pool8_create(uint32_t elem_size) { return p_create<HandlePool8, POOL8_FULL>(elem_size); }
// The HandlePool8 wrappers narrow results to uint8_t, which holds every slot and position up to
// 255.
uint8_t pool8_add(HandlePool8* pool) { return static_cast<uint8_t>(p_insert<HandlePool8, POOL8_FULL>(0, true, pool)); }
uint8_t pool8_insert_at(uint32_t position, HandlePool8* pool) {
    return static_cast<uint8_t>(p_insert<HandlePool8, POOL8_FULL>(position, false, pool));
}
void* pool8_get(uint32_t slot, const HandlePool8* pool) { return p_get(slot, pool); }
void* pool8_at(uint32_t position, const HandlePool8* pool) { return p_at(position, pool); }
uint8_t pool8_slot_at(uint32_t position, const HandlePool8* pool) {
    return static_cast<uint8_t>(p_slot_at(position, pool));
}
uint8_t pool8_position_of(uint32_t slot, const HandlePool8* pool) {
    return static_cast<uint8_t>(p_position_of(slot, pool));
}
void pool8_remove_at(uint32_t position, HandlePool8* pool) { p_remove(position, false, pool); }
int32_t pool8_remove_if_unreferenced(uint32_t position, HandlePool8* pool) { return p_remove(position, true, pool); }
void pool8_swap(uint32_t a, uint32_t b, HandlePool8* pool) { p_swap(a, b, pool); }
uint32_t pool8_ref(uint32_t slot, HandlePool8* pool) { return p_ref(slot, pool); }
// Returns uint16_t because both pool kinds keep 16-bit reference counts.
uint16_t pool8_unref(uint32_t slot, HandlePool8* pool) { return p_unref(slot, pool); }
uint8_t pool8_is_removable_at(uint32_t position, const HandlePool8* pool) { return p_is_removable_at(position, pool); }
HandlePool8* pool8_clone(const HandlePool8* pool) { return p_clone(pool); }
void pool8_destroy(HandlePool8* pool) { p_destroy(pool); }
