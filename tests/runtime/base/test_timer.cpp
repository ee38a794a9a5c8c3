#include <gtest/gtest.h>

#include "runtime/base/timer.h"
#include "vt_test_clock.h"

namespace {

struct FakeClock : ::testing::Test {
    void TearDown() override { test_clock_release(); }
};

TEST_F(FakeClock, NewAndResetReadZero) {
    test_clock_set(1234, 0);
    Timer* timer = timer_new();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->start, 1234u);
    EXPECT_EQ(timer_elapsed(timer), 0u);
    test_clock_advance(77);
    EXPECT_EQ(timer_elapsed(timer), 77u);
    test_clock_advance(1000);
    timer_reset(timer);
    EXPECT_EQ(timer_elapsed(timer), 0u);
    timer_free(timer);
}

TEST_F(FakeClock, ElapsedWrapsAndShiftSetsBack) {
    struct Case {
        uint32_t start, now, shift, expected;
    };
    const Case cases[] = {
        {4294967290u, 10, 0, 16},        // the tick counter wrapped
        {0, 5300, 300, 5000},            // shifted by (elapsed - 5000)
        {4294967000u, 4300, 300, 4296},  // shift across the wrap
        {100, 100, 0, 0},
        {200, 100, 0, 4294967196u},  // a start ahead of the clock wraps too
        {0, 50, 4294967295u, 51},    // start + ms wraps as well
    };
    for (const Case& c : cases) {
        test_clock_set(c.start, 0);
        Timer* timer = timer_new();
        ASSERT_NE(timer, nullptr);
        test_clock_set(c.now, 0);
        timer_shift(timer, c.shift);
        EXPECT_EQ(timer_elapsed(timer), c.expected) << "start " << c.start << " now " << c.now;
        timer_free(timer);
    }
}

// The real counter: sleep waits at least as long as asked.
TEST(Timer, SleepOnTheRealClock) {
    Timer* timer = timer_new();
    ASSERT_NE(timer, nullptr);
    timer_sleep(25);
    EXPECT_GE(timer_elapsed(timer), 25u);
    timer_free(timer);
}

}  // namespace
