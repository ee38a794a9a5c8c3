// Millisecond timer on the SDL tick counter; all arithmetic wraps modulo 2^32.
#pragma once
#include <cstdint>

struct Timer {
    uint32_t start;
};

uint32_t timer_ticks();  // the tick source (own file, so tests can link another)
Timer* timer_new();
void timer_free(Timer* timer);
void timer_reset(Timer* timer);
uint32_t timer_elapsed(const Timer* timer);
void timer_shift(Timer* timer, uint32_t ms);
void timer_sleep(uint32_t ms);
