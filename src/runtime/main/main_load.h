// The load of a package after its open, one sequence for the player and the
// frame tools: the loading screen whole, the main demo (each step followed
// by the drawing states of what it completed, prepared where nothing
// shows), both finished, then the warm-up frame; what the loader held back
// is logged at the end.
#pragma once
#include <cstdint>

#include "database/loader/loader.h"
#include "render/gfx.h"
#include "runtime/base/timer.h"
#include "runtime/main/main_steps.h"

struct MainLoad {
    Package* package;
    const GlCaps* caps;
    const ViewportRect* viewport;
    uint16_t width, height;
    uint8_t use_glsl;
    uint8_t warm_up;  // 0: no preparation and no warm-up frame (the frame tools' switch)
};

// With slices (and its timer), the main demo loads in slices of the clock
// with a loading frame after each, and two more at progress 100 before it
// is finished; without, it loads at once and no loading frame is drawn.
void main_load_package(const MainLoad* load, Timer* timer, const MainLoadingSlices* slices);
