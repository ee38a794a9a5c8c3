// The handle pools under arbitrary sequences of every operation, slots and
// positions of any width included, on both twins, checked against a plain
// model: the order, each slot's position, the lowest free slot taken next,
// reference counts, removal of referenced records and the copies.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/pool.h"

namespace {

// Reads the input front to back; byte() yields 0 once the input is spent, so an operation cut
// short still runs with zero arguments, and run() stops when at reaches size.
struct Reader {
    const uint8_t* data;
    size_t size, at;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Mostly positions and slots near the pool's, sometimes any value.
    uint32_t index(uint32_t capacity) {
        const uint8_t kind = byte();
        // A first byte below 224 gives kind % (capacity + 2), so 0 and capacity + 1 fall just
        // outside the valid range; with a capacity of 8, kinds 0 to 223 give 0 to 9. Because kind
        // never exceeds 223, this branch never reaches values above 223.
        if (kind < 224) return kind % (capacity + 2);
        uint32_t v = 0;
        // Otherwise the next four bytes are read big-endian as any 32-bit value; bytes past the
        // end read as 0.
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
};

// One twin's operations.
template <class P>
struct PoolApi {
    // The twin's highest slot number: the model's arrays are sized by it, and check() expects
    // get() of capacity + 1 to find nothing.
    uint32_t capacity;
    P* (*create)(uint32_t);
    // The lambdas in the fuzzer entry point turn each twin's return values into uint32_t, so both
    // twins fit these pointer types.
    uint32_t (*add)(P*);
    uint32_t (*insert_at)(uint32_t, P*);
    void* (*get)(uint32_t, const P*);
    void* (*at)(uint32_t, const P*);
    uint32_t (*slot_at)(uint32_t, const P*);
    uint32_t (*position_of)(uint32_t, const P*);
    void (*remove_at)(uint32_t, P*);
    int32_t (*remove_if_unreferenced)(uint32_t, P*);
    void (*swap)(uint32_t, uint32_t, P*);
    uint32_t (*ref)(uint32_t, P*);
    uint32_t (*unref)(uint32_t, P*);
    uint8_t (*is_removable_at)(uint32_t, const P*);
    P* (*clone)(const P*);
    void (*destroy)(P*);
};

// The model: slots in order, which slots are taken, each one's reference
// count.
struct Model {
    // Slot numbers by position: position p, counted from 1, is order[p - 1].
    std::vector<uint32_t> order;
    std::vector<uint8_t> taken;  // by slot - 1
    std::vector<uint16_t> refs;  // by slot - 1
    // Returns the first slot whose taken byte is zero, counted from 1, or 0 when every slot is
    // taken; for taken = {1, 0, 1} it returns 2. The pool is expected to hand out this slot next.
    uint32_t lowest_free() const {
        const void* free = std::memchr(taken.data(), 0, taken.size());
        return free ? static_cast<uint32_t>(static_cast<const uint8_t*>(free) - taken.data()) + 1 : 0;
    }
    void erase(uint32_t position) {
        taken[order[position - 1] - 1] = 0;
        order.erase(order.begin() + (position - 1));
    }
};

template <class P>
void check(const P* pool, const Model& m, const PoolApi<P>& api) {
    // For every position, slot_at and position_of must be inverses, and the record found by slot
    // must be the one found by position. A record must be removable exactly when its model count
    // is zero.
    for (uint32_t p = 1; p <= m.order.size(); ++p) {
        uint32_t s = m.order[p - 1];
        if (api.slot_at(p, pool) != s || api.position_of(s, pool) != p) abort();
        if (!api.get(s, pool) || api.at(p, pool) != api.get(s, pool)) abort();
        if (api.is_removable_at(p, pool) != (m.refs[s - 1] == 0)) abort();
    }
    // Position 0 and the position one past the last must give slot 0 and no record; slot 0 and
    // slot capacity + 1 are outside get's range.
    const uint32_t past = static_cast<uint32_t>(m.order.size()) + 1;
    if (api.slot_at(past, pool) != 0 || api.at(past, pool) || api.slot_at(0, pool) != 0) abort();
    if (api.get(0, pool) || api.get(api.capacity + 1, pool)) abort();
}

template <class P>
void run(Reader in, const PoolApi<P>& api) {
    P* pool = api.create(8);
    if (!pool) abort();
    Model m;
    m.taken.assign(api.capacity, 0);
    m.refs.assign(api.capacity, 0);
    const uint32_t cap = api.capacity;
    // Each operation takes its own bytes from the input, so the same input always replays the same
    // sequence.
    while (in.at < in.size) {
        // 0 adds in a burst, 1 inserts, 2 removes, 3 removes if unreferenced, 4 swaps, 5
        // references, 6 dereferences, 7 clones, and 8 and 9 only check.
        const uint8_t op = in.byte() % 10;
        if (op == 0 || op == 1) {
            // Added at the end, or inserted before a position; a burst fills
            // the pool faster.
            const uint32_t position = op == 1 ? in.index(cap) : 0;
            // A burst is 1 to 64 additions.
            const int times = op == 0 ? 1 + in.byte() % 64 : 1;
            for (int i = 0; i < times; ++i) {
                const uint32_t expected = m.lowest_free();
                const uint32_t s = op == 0 ? api.add(pool) : api.insert_at(position, pool);
                if (s != expected) abort();
                if (s == 0) break;
                // Position 0 inserts first, one past the end appends.
                const uint32_t end = static_cast<uint32_t>(m.order.size()) + 1;
                // Adding always appends. Inserting past the end also appends, and position 0
                // inserts first. With 3 records, position 7 gives 4, position 0 gives 1, and
                // position 2 goes before the current second record.
                const uint32_t p = op == 0 || position > end ? end : position == 0 ? 1 : position;
                m.order.insert(m.order.begin() + (p - 1), s);
                m.taken[s - 1] = 1;
                // A slot freed earlier may still hold a count, and a new record starts at zero.
                m.refs[s - 1] = 0;
            }
        } else if (op == 2 || op == 3) {
            const uint32_t p = in.index(cap);
            const bool valid = p >= 1 && p <= m.order.size();
            const uint32_t s = valid ? m.order[p - 1] : 0;
            if (op == 2) {
                // Removal by position ignores references. An invalid position must leave the pool
                // unchanged, so the model is left alone and the next check compares them.
                api.remove_at(p, pool);
                if (valid) m.erase(p);
            } else {
                const int32_t r = api.remove_if_unreferenced(p, pool);
                // 2 means an invalid position, 1 means the record is still referenced, and 0 means
                // it was removed.
                const int32_t expected = !valid ? 2 : m.refs[s - 1] != 0 ? 1 : 0;
                if (r != expected) abort();
                if (r == 0) m.erase(p);
            }
        } else if (op == 4) {
            const uint32_t a = in.index(cap), b = in.index(cap);
            api.swap(a, b, pool);
            // If either position is out of range, the order stays as it is. Equal positions swap
            // nothing.
            if (a >= 1 && b >= 1 && a <= m.order.size() && b <= m.order.size()) {
                const uint32_t t = m.order[a - 1];
                m.order[a - 1] = m.order[b - 1];
                m.order[b - 1] = t;
            }
        } else if (op == 5) {
            const uint32_t s = in.index(cap);
            // ref returns the slot it was given, in range or not, and counts even a free slot. The
            // cast makes the model's count wrap at 65536.
            if (api.ref(s, pool) != s) abort();
            if (s >= 1 && s <= cap) m.refs[s - 1] = static_cast<uint16_t>(m.refs[s - 1] + 1);
        } else if (op == 6) {
            const uint32_t s = in.index(cap);
            const uint32_t r = api.unref(s, pool);
            if (s >= 1 && s <= cap) {
                // unref stops at zero and returns the remaining count; a slot outside 1 to
                // capacity must give 0.
                if (m.refs[s - 1] > 0) --m.refs[s - 1];
                if (r != m.refs[s - 1]) abort();
            } else if (r != 0) {
                abort();
            }
        } else if (op == 7) {
            // A copy holds the same records in the same order, apart.
            P* copy = api.clone(pool);
            if (!copy) abort();
            check(copy, m, api);
            // Each record in the copy must be at a different address from the original's, so the
            // copy holds records of its own.
            for (uint32_t s : m.order)
                if (api.get(s, copy) == api.get(s, pool)) abort();
            api.destroy(copy);
        } else {
            check(pool, m, api);
        }
    }
    // The last operation may have changed the pool without being checked.
    check(pool, m, api);
    api.destroy(pool);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The twin an odd first byte selects.
    static const PoolApi<HandlePool> wide = {
        POOL_CAPACITY,
        pool_create,
        [](HandlePool* p) -> uint32_t { return pool_add(p); },
        [](uint32_t at, HandlePool* p) -> uint32_t { return pool_insert_at(at, p); },
        pool_get,
        pool_at,
        [](uint32_t at, const HandlePool* p) -> uint32_t { return pool_slot_at(at, p); },
        [](uint32_t s, const HandlePool* p) -> uint32_t { return pool_position_of(s, p); },
        pool_remove_at,
        pool_remove_if_unreferenced,
        pool_swap,
        pool_ref,
        [](uint32_t s, HandlePool* p) -> uint32_t { return pool_unref(s, p); },
        pool_is_removable_at,
        pool_clone,
        pool_destroy,
    };
    static const PoolApi<HandlePool8> narrow = {
        POOL8_CAPACITY,
        pool8_create,
        [](HandlePool8* p) -> uint32_t { return pool8_add(p); },
        [](uint32_t at, HandlePool8* p) -> uint32_t { return pool8_insert_at(at, p); },
        pool8_get,
        pool8_at,
        [](uint32_t at, const HandlePool8* p) -> uint32_t { return pool8_slot_at(at, p); },
        [](uint32_t s, const HandlePool8* p) -> uint32_t { return pool8_position_of(s, p); },
        pool8_remove_at,
        pool8_remove_if_unreferenced,
        pool8_swap,
        pool8_ref,
        [](uint32_t s, HandlePool8* p) -> uint32_t { return pool8_unref(s, p); },
        pool8_is_removable_at,
        pool8_clone,
        pool8_destroy,
    };
    // The first byte picks the twin; the wide pool's capacity is reached by
    // bursts of additions.
    if (size == 0) return 0;
    // The reader starts after the selector byte.
    Reader in{data + 1, size - 1, 0};
    if (data[0] & 1)
        run(in, wide);
    else
        run(in, narrow);
    return 0;
}
