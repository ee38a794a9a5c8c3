// Handle pools: the fixed edge cases, then random operations on both twins
// checked against a plain reference model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "database/pool.h"

namespace {

// The two twins behind one face, so one model test drives both.
struct Twin {
    // capacity is the number of slots; full_marker is the value next_free takes once every slot is
    // in use.
    uint32_t capacity;
    uint32_t full_marker;
    // One function pointer for each pool operation, taking the pool as void* so a single test body
    // can drive either twin.
    void* (*create)(uint32_t);
    uint32_t (*add)(void*);
    uint32_t (*insert_at)(uint32_t, void*);
    void* (*get)(uint32_t, const void*);
    void* (*at)(uint32_t, const void*);
    uint32_t (*slot_at)(uint32_t, const void*);
    uint32_t (*position_of)(uint32_t, const void*);
    void (*remove_at)(uint32_t, void*);
    int32_t (*remove_if_unreferenced)(uint32_t, void*);
    void (*swap)(uint32_t, uint32_t, void*);
    uint32_t (*ref)(uint32_t, void*);
    uint16_t (*unref)(uint32_t, void*);
    uint8_t (*is_removable_at)(uint32_t, const void*);
    void* (*clone)(const void*);
    void (*destroy)(void*);
    // These two read the pool's fields directly rather than through a function.
    uint32_t (*next_free)(const void*);
    uint32_t (*count)(const void*);
};

// Builds a Twin from a function-name prefix P and a pool type T; each lambda casts void* back to
// T*, and since none captures anything, each converts to a plain function pointer.
#define TWIN(P, T, CAP, FULL)                                                                                   \
    Twin {                                                                                                      \
        CAP, FULL, [](uint32_t n) -> void* { return P##_create(n); },                                           \
            [](void* p) -> uint32_t { return P##_add((T*)p); },                                                 \
            [](uint32_t a, void* p) -> uint32_t { return P##_insert_at(a, (T*)p); },                            \
            [](uint32_t a, const void* p) { return P##_get(a, (const T*)p); },                                  \
            [](uint32_t a, const void* p) { return P##_at(a, (const T*)p); },                                   \
            [](uint32_t a, const void* p) -> uint32_t { return P##_slot_at(a, (const T*)p); },                  \
            [](uint32_t a, const void* p) -> uint32_t { return P##_position_of(a, (const T*)p); },              \
            [](uint32_t a, void* p) { P##_remove_at(a, (T*)p); },                                               \
            [](uint32_t a, void* p) { return P##_remove_if_unreferenced(a, (T*)p); },                           \
            [](uint32_t a, uint32_t b, void* p) { P##_swap(a, b, (T*)p); },                                     \
            [](uint32_t a, void* p) { return P##_ref(a, (T*)p); },                                              \
            [](uint32_t a, void* p) { return P##_unref(a, (T*)p); },                                            \
            [](uint32_t a, const void* p) { return P##_is_removable_at(a, (const T*)p); },                      \
            [](const void* p) -> void* { return P##_clone((const T*)p); }, [](void* p) { P##_destroy((T*)p); }, \
            [](const void* p) -> uint32_t { return ((const T*)p)->next_free; },                                 \
            [](const void* p) -> uint32_t { return ((const T*)p)->count; },                                     \
    }

// The 16-bit pool marks full with one past its capacity; the 8-bit pool marks full with 0, which
// is never a slot because slots start at 1.
const Twin kPool = TWIN(pool, HandlePool, 4096, 4097);
const Twin kPool8 = TWIN(pool8, HandlePool8, 255, 0);

class PoolTwin : public ::testing::TestWithParam<int> {
protected:
    // Parameter 8 selects pool8; any other value selects the 16-bit pool.
    const Twin& t() const { return GetParam() == 8 ? kPool8 : kPool; }
};

INSTANTIATE_TEST_SUITE_P(Both, PoolTwin, ::testing::Values(16, 8),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 8 ? "Pool8" : "Pool16"; });

// Lists the slots in position order, reading positions 1 through count.
std::vector<uint32_t> order_of(const Twin& t, const void* p) {
    std::vector<uint32_t> v;
    for (uint32_t i = 1; i <= t.count(p); ++i) v.push_back(t.slot_at(i, p));
    return v;
}

// create takes the element size; an empty pool offers slot 1 first and has nothing at position 1.
TEST_P(PoolTwin, NewPoolIsEmpty) {
    void* p = t().create(8);
    EXPECT_EQ(t().count(p), 0u);
    EXPECT_EQ(t().next_free(p), 1u);
    EXPECT_EQ(t().at(1, p), nullptr);
    EXPECT_EQ(t().get(1, p), nullptr);
    t().destroy(p);
}

// Trace: adds give slots 1, 2, 3; removing position 2 drops slot 2, leaving order 1, 3, and slot 3
// moves to position 2; slot 2 is then the lowest free slot, so the next add reuses it at the end,
// position 3.
TEST_P(PoolTwin, AddRemoveInsertReuseLowestSlot) {
    const Twin& tw = t();
    void* p = tw.create(4);
    EXPECT_EQ(tw.add(p), 1u);
    EXPECT_EQ(tw.add(p), 2u);
    EXPECT_EQ(tw.add(p), 3u);
    tw.remove_at(2, p);
    EXPECT_EQ(order_of(tw, p), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(tw.position_of(3, p), 2u);
    EXPECT_EQ(tw.position_of(2, p), 0u);
    EXPECT_EQ(tw.next_free(p), 2u);
    EXPECT_EQ(tw.add(p), 2u);
    EXPECT_EQ(tw.position_of(2, p), 3u);

    tw.remove_at(3, p);  // order 1, 3 again
    EXPECT_EQ(tw.insert_at(1, p), 2u);
    EXPECT_EQ(order_of(tw, p), (std::vector<uint32_t>{2, 1, 3}));
    // Position 1 now holds slot 2, so this removal frees slot 2 and leaves 1, 3 for the insert at
    // 0 to refill at the front.
    tw.remove_at(1, p);
    EXPECT_EQ(tw.insert_at(0, p), 2u);  // 0 acts as 1
    EXPECT_EQ(order_of(tw, p), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(tw.insert_at(99, p), 4u);  // beyond count appends
    EXPECT_EQ(order_of(tw, p), (std::vector<uint32_t>{2, 1, 3, 4}));
    tw.destroy(p);
}

// A full pool refuses add and insert with 0 and keeps its count; because order is still
// 1..capacity, removing position 77 frees slot 77, which the insert at position 5 then reuses.
TEST_P(PoolTwin, FullPoolRefusesAndReusesRemovedSlot) {
    const Twin& tw = t();
    void* p = tw.create(4);
    for (uint32_t i = 1; i <= tw.capacity; ++i) ASSERT_EQ(tw.add(p), i);
    EXPECT_EQ(tw.next_free(p), tw.full_marker);
    EXPECT_EQ(tw.add(p), 0u);
    EXPECT_EQ(tw.insert_at(1, p), 0u);
    EXPECT_EQ(tw.count(p), tw.capacity);
    tw.remove_at(77, p);
    EXPECT_EQ(tw.next_free(p), 77u);
    EXPECT_EQ(tw.insert_at(5, p), 77u);
    EXPECT_EQ(tw.next_free(p), tw.full_marker);
    // The last position wraps to none in the 8-bit twin; 1 and capacity swap.
    void* last = tw.at(tw.capacity, p);
    void* first = tw.at(1, p);
    tw.swap(1, tw.capacity, p);
    EXPECT_EQ(tw.at(1, p), last);
    EXPECT_EQ(tw.at(tw.capacity, p), first);
    tw.destroy(p);
}

// With capacity - 1 elements the last position is empty: at gives null, slot_at gives 0, and a
// swap with it leaves the order as it was.
TEST_P(PoolTwin, OneBelowFullHasNothingAtLastPosition) {
    const Twin& tw = t();
    void* p = tw.create(4);
    for (uint32_t i = 1; i < tw.capacity; ++i) tw.add(p);
    EXPECT_EQ(tw.at(tw.capacity, p), nullptr);
    EXPECT_EQ(tw.slot_at(tw.capacity, p), 0u);
    tw.swap(1, tw.capacity, p);  // empty position: nothing changes
    EXPECT_EQ(tw.slot_at(1, p), 1u);
    tw.destroy(p);
}

// ref returns the slot; a referenced element is not removable, so the guarded removal returns 1;
// unref stops at 0; once unreferenced the removal returns 0, and with the pool empty it returns 2
// for no such position.
TEST_P(PoolTwin, ReferenceCounts) {
    const Twin& tw = t();
    void* p = tw.create(4);
    uint32_t s = tw.add(p);
    EXPECT_EQ(tw.ref(s, p), s);
    EXPECT_EQ(tw.is_removable_at(1, p), 0);
    EXPECT_EQ(tw.remove_if_unreferenced(1, p), 1);
    EXPECT_EQ(tw.unref(s, p), 0);
    EXPECT_EQ(tw.unref(s, p), 0);
    EXPECT_EQ(tw.is_removable_at(1, p), 1);
    EXPECT_EQ(tw.remove_if_unreferenced(1, p), 0);
    EXPECT_EQ(tw.remove_if_unreferenced(1, p), 2);
    EXPECT_EQ(tw.ref(0, p), 0u);
    EXPECT_EQ(tw.unref(0, p), 0);

    // A forced removal keeps the count until the slot is taken again.
    s = tw.add(p);
    tw.ref(s, p);
    tw.ref(s, p);
    tw.remove_at(1, p);
    tw.add(p);
    EXPECT_EQ(tw.unref(s, p), 0);
    tw.ref(s, p);
    tw.remove_at(1, p);
    // The pool is empty here, so add gives slot 1 and the insert at the front gives slot 2, which
    // is then referenced and removed by force.
    tw.add(p);
    tw.insert_at(1, p);
    EXPECT_EQ(tw.slot_at(1, p), 2u);
    tw.ref(2, p);
    tw.remove_at(1, p);
    // Slot 2 is reused by this insert and is removable, so its reference is gone.
    EXPECT_EQ(tw.insert_at(1, p), 2u);
    EXPECT_EQ(tw.is_removable_at(1, p), 1);
    tw.destroy(p);
}

TEST_P(PoolTwin, OutOfRangeArgumentsReachNothing) {
    const Twin& tw = t();
    void* p = tw.create(4);
    for (int i = 0; i < 3; ++i) tw.add(p);
    // The values lie at zero, just past each twin's capacity and around the 16-bit limit; ref
    // returns each unchanged, the guarded removal returns 2, and no other call reaches an element.
    for (uint32_t bad : {0u, tw.capacity + 1, 4097u, 65535u, 65536u, 0xFFFFFFFFu}) {
        EXPECT_EQ(tw.get(bad, p), nullptr);
        EXPECT_EQ(tw.at(bad, p), nullptr);
        EXPECT_EQ(tw.slot_at(bad, p), 0u);
        EXPECT_EQ(tw.position_of(bad, p), 0u);
        EXPECT_EQ(tw.ref(bad, p), bad);
        EXPECT_EQ(tw.unref(bad, p), 0);
        EXPECT_EQ(tw.is_removable_at(bad, p), 0);
        EXPECT_EQ(tw.remove_if_unreferenced(bad, p), 2);
        tw.remove_at(bad, p);
        tw.swap(bad, 1, p);
        tw.swap(2, bad, p);
    }
    // The order and every reference count are unchanged, so no bad value reached a real slot.
    EXPECT_EQ(order_of(tw, p), (std::vector<uint32_t>{1, 2, 3}));
    for (uint32_t s = 1; s <= 3; ++s) EXPECT_EQ(tw.unref(s, p), 0);
    tw.destroy(p);
}

// Element i holds i * 7; slot 3 is removed and slot 9 referenced before cloning, so the clone must
// match in order and next free slot while holding its own copies of each element.
TEST_P(PoolTwin, CloneCopiesElementsAndBookkeeping) {
    const Twin& tw = t();
    void* p = tw.create(sizeof(uint32_t));
    for (uint32_t i = 1; i <= tw.capacity; ++i) *(uint32_t*)tw.get(tw.add(p), p) = i * 7;
    tw.remove_at(3, p);
    tw.ref(9, p);
    void* c = tw.clone(p);
    EXPECT_EQ(order_of(tw, c), order_of(tw, p));
    EXPECT_EQ(tw.next_free(c), 3u);
    for (uint32_t i = 1; i <= tw.count(p); ++i) {
        ASSERT_NE(tw.at(i, c), tw.at(i, p));
        EXPECT_EQ(*(uint32_t*)tw.at(i, c), *(uint32_t*)tw.at(i, p));
    }
    // After one ref of slot 9 in the original, one unref on each pool reports 0.
    EXPECT_EQ(tw.unref(9, c), 0);
    EXPECT_EQ(tw.unref(9, p), 0);
    *(uint32_t*)tw.get(tw.add(c), c) = 1234;  // slot 3 again, at the last position
    // Both clones now have order 1, 2, 4, ..., capacity, 3, so the last position holds 1234 and
    // the one before it holds slot capacity's value, capacity * 7.
    void* full = tw.clone(c);
    EXPECT_EQ(tw.next_free(full), tw.full_marker);
    EXPECT_EQ(*(uint32_t*)tw.at(tw.capacity, full), 1234u);
    EXPECT_EQ(*(uint32_t*)tw.at(tw.capacity - 1, full), tw.capacity * 7);
    tw.destroy(full);
    tw.destroy(c);
    tw.destroy(p);
}

// Random operations against a reference: order vector, per-slot address and
// count. After each step the pool must agree entirely with the reference.
TEST_P(PoolTwin, RandomOperationsMatchReference) {
    // The reference model keeps the order as a vector of slots, each slot's element address (null
    // when free) and each slot's reference count, all indexed by slot from 1.
    const Twin& tw = t();
    const uint32_t cap = tw.capacity;
    const uint32_t elem = 24;
    void* p = tw.create(elem);
    std::vector<uint32_t> order;
    std::vector<void*> addr(cap + 1, nullptr);
    std::vector<uint16_t> refs(cap + 1, 0);
    // The seed depends only on the parameter, so each twin replays the same operations on every
    // run.
    std::mt19937 rng(GetParam() * 1000 + 17);
    uint32_t tag = 0;
    bool reached_full = false;
    const int steps = 40000;
    // The 8-bit pool is checked after every step and the 16-bit pool after every fourth, keeping
    // the larger pool's checks affordable.
    const int check_every = cap == 255 ? 1 : 4;

    // Compares count, slot and position both ways, the stable element address per slot, the lowest
    // free slot or full marker as next_free, and an empty position just past the count.
    auto check = [&] {
        ASSERT_EQ(tw.count(p), order.size());
        for (uint32_t i = 0; i < order.size(); ++i) {
            uint32_t s = order[i];
            ASSERT_EQ(tw.slot_at(i + 1, p), s);
            ASSERT_EQ(tw.position_of(s, p), i + 1);
            ASSERT_EQ(tw.at(i + 1, p), addr[s]);
            ASSERT_EQ(tw.get(s, p), addr[s]);
        }
        uint32_t lowest = 0;
        for (uint32_t s = 1; s <= cap && !lowest; ++s)
            if (!addr[s]) lowest = s;
        ASSERT_EQ(tw.next_free(p), lowest ? lowest : tw.full_marker);
        ASSERT_EQ(tw.at(order.size() + 1, p), nullptr);
    };

    for (int step = 0; step < steps; ++step) {
        // Phases lean towards filling or emptying so both ends are visited.
        bool filling = (step / (int)(cap * 4)) % 2 == 0;
        uint32_t op = rng() % 10;
        // While filling, two in three removals become adds.
        if (filling && (op == 4 || op == 5) && rng() % 3 != 0) op = 0;
        uint32_t n = order.size();
        uint32_t pos = rng() % (n + 3);  // 0 and beyond-count included
        // While emptying, adds and inserts become removals, swaps or refs, so nothing is added in
        // those phases.
        if (op < 4 && !filling) op += 4;
        if (op < 4) {
            // Operations 0 and 1 add at the end; 2 and 3 insert at pos.
            uint32_t s = op < 2 ? tw.add(p) : tw.insert_at(pos, p);
            if (n == cap) {
                ASSERT_EQ(s, 0u);
            } else {
                // A new element must take the lowest free slot.
                uint32_t expect = 1;
                while (addr[expect]) ++expect;
                ASSERT_EQ(s, expect);
                uint8_t* bytes = (uint8_t*)tw.get(s, p);
                ASSERT_NE(bytes, nullptr);
                for (uint32_t b = 0; b < elem; ++b) ASSERT_EQ(bytes[b], 0) << "new element not cleared";
                // Each element gets a unique tag in its first bytes, checked at the end.
                ++tag;
                memcpy(bytes, &tag, sizeof tag);
                addr[s] = bytes;
                // A slot taken again starts with no references, as ReferenceCounts requires.
                refs[s] = 0;
                // Where the model places the new slot: adds and positions past the count append,
                // position 0 acts as 1, and otherwise position pos goes to index pos - 1; with n =
                // 3 and pos = 2 it lands at index 1.
                uint32_t at = (op < 2 || pos > n) ? n : (pos == 0 ? 0 : pos - 1);
                order.insert(order.begin() + at, s);
            }
            reached_full |= order.size() == cap;
        } else if (op < 6) {
            // Operation 5 is the guarded removal, operation 4 the forced one.
            bool guarded = op == 5;
            bool valid = pos >= 1 && pos <= n;
            int32_t r = 2;
            if (guarded) {
                uint8_t removable = tw.is_removable_at(pos, p);
                r = tw.remove_if_unreferenced(pos, p);
                ASSERT_EQ(removable, r == 0);
                // 2 for a position outside 1..n, 1 when the slot there is referenced, otherwise 0
                // and removed.
                ASSERT_EQ(r, !valid ? 2 : (refs[order[pos - 1]] ? 1 : 0));
            } else {
                tw.remove_at(pos, p);
                r = valid ? 0 : 2;
            }
            if (r == 0) {
                addr[order[pos - 1]] = nullptr;
                order.erase(order.begin() + (pos - 1));
            }
        } else if (op == 6) {
            // Positions up to n + 1 include 0 and past-count ones; the model swaps only when both
            // are valid.
            uint32_t a = rng() % (n + 2), b = rng() % (n + 2);
            tw.swap(a, b, p);
            if (a >= 1 && b >= 1 && a <= n && b <= n) std::swap(order[a - 1], order[b - 1]);
        } else if (op == 7) {
            // Slots up to capacity + 1 are tried; ref returns any value unchanged, and the model
            // counts every valid slot, even a free one.
            uint32_t s = rng() % (cap + 2);
            ASSERT_EQ(tw.ref(s, p), s);
            if (s >= 1 && s <= cap) ++refs[s];
        } else {
            uint32_t s = rng() % (cap + 2);
            // The model's count also stops at 0, and unref must return the count after the drop.
            uint16_t r = tw.unref(s, p);
            if (s >= 1 && s <= cap) {
                if (refs[s]) --refs[s];
                ASSERT_EQ(r, refs[s]);
            }
        }
        // Near full, every step is checked, so the transitions into and out of full are never
        // skipped.
        if (step % check_every == 0 || order.size() + 2 >= cap) {
            ASSERT_NO_FATAL_FAILURE(check()) << "step " << step;
        }
    }
    // Fails if the run never reached capacity.
    EXPECT_TRUE(reached_full);
    // Every element still carries the tag written when it was made.
    std::vector<uint32_t> tags;
    for (uint32_t s : order) tags.push_back(*(uint32_t*)addr[s]);
    std::sort(tags.begin(), tags.end());
    // Duplicate tags after sorting would mean two live slots share one element's storage.
    EXPECT_TRUE(std::adjacent_find(tags.begin(), tags.end()) == tags.end());
    tw.destroy(p);
}

// Position 255 is the last in a full 8-bit pool; position 256, whether wrapped to 0 in uint8_t or
// passed as 256, must find nothing.
TEST(Pool8, PositionsWrapToNone) {
    HandlePool8* p = pool8_create(4);
    for (int i = 0; i < 255; ++i) pool8_add(p);
    // The renderer steps positions as 8-bit values: 255 + 1 is 0, which is none.
    uint8_t pos = 255;
    EXPECT_NE(pool8_at(pos, p), nullptr);
    ++pos;
    EXPECT_EQ(pool8_at(pos, p), nullptr);
    EXPECT_EQ(pool8_at(256, p), nullptr);
    pool8_destroy(p);
}

// The item helpers return null for a null pool, and both destroy calls accept null.
TEST(Pool, ItemHelpersAcceptNullPool) {
    EXPECT_EQ(pool_item<int>(1, nullptr), nullptr);
    EXPECT_EQ(pool_item_at<int>(1, nullptr), nullptr);
    EXPECT_EQ(pool8_item_at<int>(1, nullptr), nullptr);
    pool_destroy(nullptr);
    pool8_destroy(nullptr);
}

}  // namespace
