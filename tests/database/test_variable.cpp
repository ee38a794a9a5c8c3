/*
 * Checks variable_evaluate, which turns a time into a float by walking a Variable's table of
 * segments, after first folding the time into its loop. The helpers build Variables field by
 * field, starting from an all-zero struct. cases() gathers named cases, each with probes of time,
 * expected value and tolerance. EvaluationTable runs every probe in order and checks the returned
 * value. It also checks that the Variable's cache now holds that probe's time and value, except
 * when there are no segments. The other tests cover cache reuse, segment counts past the table,
 * and lookup of a Variable by pool slot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/pool.h"
#include "database/variable.h"

namespace {

// Gives a Variable with no segments and no loop, which evaluates to 1.0 at every time.
Variable blank() {
    Variable v;
    // Zeroing the whole struct, padding included, leaves every segment table entry, loop bound and
    // cached value at zero, so make() only fills what a case names.
    std::memset(&v, 0, sizeof v);
    // Set to -1 rather than zero so that a first probe at time 0 is not served from a cache that
    // already reads time 0 and value 0.
    v.cache_time = -1;
    return v;
}

// One segment of each given (kind, length, params...).
struct Seg {
    // From the cases: constant takes {value}; linear takes {slope, offset}; quadratic takes {a, b,
    // c} giving a*(t-b)^2+c; sine takes {amplitude, rate, phase, offset}; growing sine takes
    // {growth, rate, phase, offset, base}.
    uint8_t kind;
    uint32_t length;
    std::vector<float> params;
};

// Copies segs into the fixed per-segment tables, so segs must not exceed the table size, and the
// size is cut to uint8_t. Parameters not given stay zero from blank().
Variable make(const std::vector<Seg>& segs, uint8_t loop_type = LOOP_NONE, float begin = 0, float end = 0) {
    Variable v = blank();
    v.segment_count = static_cast<uint8_t>(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) {
        v.segment_type[i] = segs[i].kind;
        v.segment_length[i] = segs[i].length;
        for (size_t k = 0; k < segs[i].params.size(); ++k) v.segment_params[i][k] = segs[i].params[k];
    }
    v.loop_type = loop_type;
    v.loop_begin = begin;
    v.loop_end = end;
    return v;
}

// The value of this curve is the (folded) time itself.
Variable identity(uint8_t loop_type, float begin, float end) {
    // A single slope-1 segment whose length is 0xFFFFFFFF covers every uint32_t time, so the value
    // equals the time after loop folding.
    return make({{VAR_LINEAR, 0xFFFFFFFFu, {1.0f, 0.0f}}}, loop_type, begin, end);
}

// Flattens the points to x0, y0, x1, y1, and so on, the layout the spline segment reads.
std::vector<float> spline_points(const std::vector<std::pair<float, float>>& pts) {
    std::vector<float> p;
    for (const auto& xy : pts) {
        p.push_back(xy.first);
        p.push_back(xy.second);
    }
    return p;
}

// A tolerance of 0 asks for exact equality, which is needed where the code must return a value
// unchanged.
struct Probe {
    uint32_t time;
    float value;
    float tolerance;
};

struct Case {
    std::string name;
    Variable v;
    std::vector<Probe> probes;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // With no segments the value is 1.0 at every time.
    c.push_back({"no segments", blank(), {{0, 1.0f, 0}, {12345, 1.0f, 0}}});
    // Segment walk: segment 0 reads t, segment 1 reads t + 1000.
    c.push_back({"segment boundaries",
                 make({{VAR_LINEAR, 100, {1, 0}}, {VAR_LINEAR, 50, {1, 1000}}}),
                 {{0, 0, 0},
                  {99, 99, 0},
                  {100, 100, 0},
                  {101, 1001, 0},
                  {150, 1050, 0},
                  {151, 1050, 0},
                  {1000, 1050, 0},
                  {0xFFFFFFFFu, 1050, 0}}});
    // A zero-length segment covers only its own start time. Time 0 reads 7. Time 1 skips both
    // empty segments and reads the linear one at local time 1, 1+100 = 101. Time 11 is past the
    // end and holds 110.
    c.push_back({"zero-length segments",
                 make({{VAR_CONSTANT, 0, {7}}, {VAR_CONSTANT, 0, {8}}, {VAR_LINEAR, 10, {1, 100}}}),
                 {{0, 7, 0}, {1, 101, 0}, {10, 110, 0}, {11, 110, 0}}});
    // Times up to 200 pass through unchanged. Later ones wrap back by the span of 100: 201 gives
    // 100 + 101 % 100 = 101, and 350 gives 100 + 250 % 100 = 150.
    c.push_back({"repeat",
                 identity(LOOP_REPEAT, 100, 200),
                 {{0, 0, 0}, {150, 150, 0}, {200, 200, 0}, {201, 101, 0}, {300, 100, 0}, {350, 150, 0}}});
    // Past the end the time runs back down: 201 gives 199 and 300 gives 100. It then rises again
    // (301 gives 101) until 400 gives 200.
    c.push_back({"ping-pong",
                 identity(LOOP_PING_PONG, 100, 200),
                 {{200, 200, 0}, {201, 199, 0}, {300, 100, 0}, {301, 101, 0}, {400, 200, 0}, {401, 199, 0}}});
    // The bounds truncate to 10 and 20. So 21 wraps to 11, and 30 gives 10 + 20 % 10 = 10.
    c.push_back({"truncated bounds", identity(LOOP_REPEAT, 10.9f, 20.9f), {{20, 20, 0}, {21, 11, 0}, {30, 10, 0}}});
    // The end -5 is read as the unsigned 4294967291. Times up to that value are kept, and
    // 4294967292 wraps to (4294967292 - 0) % 4294967291 = 1.
    c.push_back({"negative loop end",
                 identity(LOOP_REPEAT, 0, -5),
                 {{1000, 1000, 0}, {4294967291u, 4294967291.0f, 0}, {4294967292u, 1, 0}}});
    // A loop type with no known meaning leaves the time unfolded.
    c.push_back({"unknown loop type", identity(7, 100, 200), {{500, 500, 0}}});
    // Loops that would divide by zero hold the time at the loop beginning.
    c.push_back({"empty repeat", identity(LOOP_REPEAT, 50, 50.7f), {{49, 49, 0}, {50, 50, 0}, {60, 50, 0}}});
    // begin equals end, so the span is zero and every later time, even 0xFFFFFFFF, is held at 50.
    c.push_back({"empty ping-pong", identity(LOOP_PING_PONG, 50, 50), {{60, 50, 0}, {0xFFFFFFFFu, 50, 0}}});
    // With begin at -2^31, end minus begin does not fit in an int32. The probes expect time 0
    // unchanged and later times held at the beginning, read as the unsigned 2147483648.
    c.push_back({"ping-pong span wraps",
                 identity(LOOP_PING_PONG, -2147483648.0f, 0),
                 {{0, 0, 0}, {5, 2147483648.0f, 0}, {0x90000000u, 2147483648.0f, 0}}});
    // NaN bounds must still give a finite result; the probe at time 5 expects 0.
    c.push_back({"not-a-number bounds", identity(LOOP_REPEAT, std::nanf(""), std::nanf("")), {{5, 0, 0}}});
    // Bounds far outside the uint32_t range leave a time of 4000000000 unfolded.
    c.push_back({"huge bounds", identity(LOOP_REPEAT, -1e30f, 1e30f), {{4000000000u, 4000000000.0f, 0}}});
    c.push_back({"constant", make({{VAR_CONSTANT, 10, {3.5f}}}), {{5, 3.5f, 0}}});
    // 2 * 10 + 3 = 23.
    c.push_back({"linear", make({{VAR_LINEAR, 100, {2, 3}}}), {{10, 23, 0}}});
    // 1 * (10 - 5)^2 + 0 = 25, and time 5 sits at the vertex, giving 0.
    c.push_back({"quadratic", make({{VAR_QUADRATIC, 100, {1, 5, 0}}}), {{10, 25, 0}, {5, 0, 0}}});
    c.push_back(
        {"sine", make({{VAR_SINE, 100, {2, 0.1f, 0.5f, 1}}}), {{10, sinf(10.0f * 0.1f - 0.5f) * 2.0f + 1.0f, 0}}});
    c.push_back({"growing sine",
                 make({{VAR_GROWING_SINE, 100, {0.5f, 0.2f, 0.1f, 3, 1}}}),
                 {{10, sinf(10.0f * 0.2f - 0.1f) * (10.0f * 0.5f + 1.0f) + 3.0f, 0}}});
    // An unknown segment kind reads 1.0. The repeated time 10 goes through the cache path as well.
    c.push_back({"kind 9", make({{9, 100, {5, 5, 5}}}), {{10, 1.0f, 0}, {10, 1.0f, 0}, {11, 1.0f, 0}}});
    // Only the segment that covers the time decides the value: time 5 reads the constant 4, while
    // time 15 falls in kind 255 and reads 1.0.
    c.push_back(
        {"kind 255 after a constant", make({{VAR_CONSTANT, 10, {4}}, {255, 10, {}}}), {{5, 4, 0}, {15, 1.0f, 0}}});

    // Splines.
    std::vector<std::pair<float, float>> line;
    // Twelve points on the line y = x, spaced 10 apart, from (0,0) to (110,110).
    for (int k = 0; k < 12; ++k) line.push_back({10.0f * k, 10.0f * k});
    // The curve meets the line at interior points but not between the first two: time 5 reads
    // 4.375, not 5. Past the last point the value holds at 110.
    c.push_back({"spline on a line",
                 make({{VAR_SPLINE, 5000000, spline_points(line)}}),
                 {{0, 0, 0}, {5, 4.375f, 0}, {55, 55, 0}, {100, 100, 1e-4f}, {2000000, 110, 0}}});
    std::vector<std::pair<float, float>> late = {{50, 7},  {60, 9},  {70, 4},  {80, 4},  {90, 12}, {100, -3},
                                                 {110, 0}, {120, 8}, {130, 8}, {140, 1}, {150, 2}, {160, 5}};
    // Before the first x of 50 the value holds the first y of 7. Each control point is met within
    // 1e-4.
    Case spline_late{"spline starting at 50", make({{VAR_SPLINE, 5000000, spline_points(late)}}), {}};
    // The steps 0, 7, ..., 49 end exactly on 49, so the extra probe for 49 below repeats a time
    // and is served from the cache.
    for (uint32_t t = 0; t <= 49; t += 7) spline_late.probes.push_back({t, 7, 0});
    spline_late.probes.push_back({49, 7, 0});
    for (const auto& xy : late) spline_late.probes.push_back({static_cast<uint32_t>(xy.first), xy.second, 1e-4f});
    spline_late.probes.push_back({1000160, 5, 1e-3f});
    spline_late.probes.push_back({1000161, 5, 0});
    c.push_back(spline_late);
    // x going backwards: the third point moves to x = 11 with the second's height.
    std::vector<std::pair<float, float>> back = {{0, 0},   {10, 100}, {5, 500}, {20, 30}, {30, 30}, {40, 30},
                                                 {50, 30}, {60, 30},  {70, 30}, {80, 30}, {90, 30}, {100, 30}};
    // Probes at 10, 11 and 20 check that the moved third point keeps the curve at 100 up to x = 11
    // and reaches 30 by x = 20.
    c.push_back({"spline forces increasing x",
                 make({{VAR_SPLINE, 1000, spline_points(back)}}),
                 {{10, 100, 1e-4f}, {11, 100, 1e-4f}, {20, 30, 1e-4f}}});
    return c;
}

}  // namespace

// Each case is mutable because evaluation writes the Variable's cache. Probes run in order, so
// each one sees the cache left by the one before.
TEST(Variable, EvaluationTable) {
    for (Case& c : cases()) {
        int32_t cache_before = c.v.cache_time;
        for (const Probe& p : c.probes) {
            float got = variable_evaluate(&c.v, p.time);
            if (p.tolerance == 0)
                EXPECT_EQ(got, p.value) << c.name << " at " << p.time;
            else
                EXPECT_NEAR(got, p.value, p.tolerance) << c.name << " at " << p.time;
            // A Variable with no segments returns before touching the cache.
            if (c.v.segment_count == 0)
                EXPECT_EQ(c.v.cache_time, cache_before) << c.name;
            else {
                // cache_time is an int32_t, so it is cast back to uint32_t to match probe times
                // above INT32_MAX such as 0xFFFFFFFF.
                EXPECT_EQ(static_cast<uint32_t>(c.v.cache_time), p.time) << c.name;
                EXPECT_EQ(c.v.cache_value, got) << c.name;
            }
        }
    }
}

TEST(Variable, CacheServesRepeatedTimeOnly) {
    Variable v = make({{VAR_LINEAR, 100, {2, 3}}});
    EXPECT_EQ(variable_evaluate(&v, 10), 23.0f);
    // The offset changes without clearing the cache, which shows when evaluation is skipped.
    v.segment_params[0][1] = 100.0f;
    EXPECT_EQ(variable_evaluate(&v, 10), 23.0f);  // not recomputed
    // A new time recomputes with the new offset: 2 * 11 + 100 = 122.
    EXPECT_EQ(variable_evaluate(&v, 11), 122.0f);
    // Time 10 is no longer cached, since the cache now holds 11, so it is recomputed as 2 * 10 +
    // 100 = 120.
    EXPECT_EQ(variable_evaluate(&v, 10), 120.0f);
    // The cache keeps the caller's time, before loop folding.
    Variable r = identity(LOOP_REPEAT, 100, 200);
    // 250 folds to 100 + 150 % 100 = 150.
    EXPECT_EQ(variable_evaluate(&r, 250), 150.0f);
    EXPECT_EQ(r.cache_time, 250);
}

TEST(Variable, SegmentCountBeyondTheTableStopsAtSixteen) {
    Variable v = blank();
    // The count claims 200 segments, but only the 16 table entries exist, and the walk must stop
    // there.
    v.segment_count = 200;
    for (int i = 0; i < 16; ++i) {
        v.segment_type[i] = VAR_CONSTANT;
        v.segment_length[i] = 10;
        v.segment_params[i][0] = static_cast<float>(i);
    }
    // Segment 0 covers times 0 to 10, so time 15 lands in segment 1 and reads 1.
    EXPECT_EQ(variable_evaluate(&v, 15), 1.0f);
    // A time past all 16 segments holds the last entry's value, 15.
    EXPECT_EQ(variable_evaluate(&v, 100000), 15.0f);
}

TEST(Variable, SlotLookupReadsZeroForMissingVariables) {
    HandlePool* pool = pool_create(sizeof(Variable));
    ASSERT_NE(pool, nullptr);
    // The first handle the pool gives out is 1, not 0.
    uint16_t s1 = pool_add(pool);
    ASSERT_EQ(s1, 1);
    *pool_item<Variable>(s1, pool) = make({{VAR_LINEAR, 100, {2, 3}}});
    EXPECT_EQ(variable_evaluate_slot(pool, 1, 10), 23.0f);
    // 65537 has the low 16 bits of slot 1, yet it must miss, so the int32_t slot is not cut down
    // to a uint16_t handle. Negative and unused slots read 0 as well.
    for (int32_t slot : {0, 2, 4096, 4097, 65537, -1, INT32_MIN})
        EXPECT_EQ(variable_evaluate_slot(pool, slot, 10), 0.0f) << slot;
    EXPECT_EQ(variable_evaluate_slot(nullptr, 1, 10), 0.0f);

    AnimValue f;
    f.f = 2.5f;
    // With the flag false the AnimValue is taken as a literal float, and the pool is not
    // consulted.
    EXPECT_EQ(variable_value(f, false, pool, 10), 2.5f);
    AnimValue d;
    d.slot = 1;
    // With the flag true the union is read as a slot and evaluated at time 10: 2 * 10 + 3 = 23.
    EXPECT_EQ(variable_value(d, true, pool, 10), 23.0f);
    d.slot = 3;
    EXPECT_EQ(variable_value(d, true, pool, 10), 0.0f);
    pool_destroy(pool);
}
