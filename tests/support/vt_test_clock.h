// The fake clock of the runtime tests (runtime/base/test_timer_clock.cpp, which
// stands in for the tick source): every reading returns the set time, then
// moves it on by step, until released.
#pragma once
#include <cstdint>

void test_clock_set(uint32_t now, uint32_t step);
void test_clock_advance(uint32_t ms);
void test_clock_release();
uint32_t test_clock_peek();
