// Placeholder: replaced when this module lands.
#include "runtime/timer.h"

// Each call returns at once: ticks and elapsed time are 0, timer_new gives null, the others do
// nothing.
uint32_t timer_ticks() { return {}; }
Timer* timer_new() { return {}; }
void timer_free(Timer* timer) {}
void timer_reset(Timer* timer) {}
uint32_t timer_elapsed(const Timer* timer) { return {}; }
void timer_shift(Timer* timer, uint32_t ms) {}
void timer_sleep(uint32_t ms) {}
