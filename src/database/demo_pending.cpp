// Placeholder: replaced when this module lands.
#include "database/demo.h"

Demo* demo_create() { return {}; }
void demo_destroy(Demo* demo) {}
void demo_place_clip(uint32_t start, uint32_t end, uint32_t clip_number, uint32_t track, Timeline* timeline) {}
