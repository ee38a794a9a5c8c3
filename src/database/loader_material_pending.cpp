// Placeholder: replaced when this module lands.
#include "database/loader.h"

void loader_parse_material(DemoLoad* load, uint8_t use_glsl, uint8_t build_for_renderer, const GlCaps* caps) {}
