// This test program's tick source: SDL's counter unless a test sets the clock.
#include <SDL.h>

#include "runtime/base/timer.h"
#include "vt_test_clock.h"

namespace {
bool fake_active = false;
uint32_t fake_now = 0;
uint32_t fake_step = 0;
}  // namespace

// Every reading returns the set time, then moves it on by step.
void test_clock_set(uint32_t now, uint32_t step) {
    fake_active = true;
    fake_now = now;
    fake_step = step;
}
void test_clock_advance(uint32_t ms) { fake_now += ms; }
void test_clock_release() { fake_active = false; }
uint32_t test_clock_peek() { return fake_now; }

uint32_t timer_ticks() {
    if (!fake_active) return SDL_GetTicks();
    uint32_t now = fake_now;
    fake_now += fake_step;
    return now;
}
