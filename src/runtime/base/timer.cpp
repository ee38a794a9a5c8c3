// Millisecond timer: one start tick, unsigned arithmetic that wraps.
#include "runtime/base/timer.h"

#include <SDL.h>

#include <cstdlib>

Timer* timer_new() {
    Timer* timer = static_cast<Timer*>(std::malloc(sizeof(Timer)));
    if (timer) timer->start = timer_ticks();
    return timer;
}

void timer_free(Timer* timer) { std::free(timer); }

void timer_reset(Timer* timer) { timer->start = timer_ticks(); }

uint32_t timer_elapsed(const Timer* timer) { return timer_ticks() - timer->start; }

// Afterwards the timer reads ms less.
void timer_shift(Timer* timer, uint32_t ms) { timer->start += ms; }

void timer_sleep(uint32_t ms) { SDL_Delay(ms); }
