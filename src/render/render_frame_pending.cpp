// Placeholder: replaced when this module lands.
#include "render/render.h"

// Zero-initialized, so no flags are set; render_frame draws nothing and returns 0, and
// render_resize_target does nothing.
RenderState render_state = {};
uint32_t render_frame(Demo* demo, uint32_t time, uint16_t width, uint16_t height, const ViewportRect* viewport, const GlCaps* caps, uint8_t use_glsl) { return {}; }
void render_resize_target(uint32_t width, uint32_t height, Bitmap* bitmap) {}
