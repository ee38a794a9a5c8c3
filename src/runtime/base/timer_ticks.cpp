// The timer's tick source, alone in its file so that a program can link its own.
#include <SDL.h>

#include "runtime/base/timer.h"

uint32_t timer_ticks() { return SDL_GetTicks(); }
