// Placeholder: replaced when this module lands.
#include "render/gfx.h"

// Null, and the two cos-table functions below leave it null.
float* gfx_cos_table = {};
uint32_t gfx_texture_formats[8] = {};
void gfx_build_cos_table() {}
void gfx_free_cos_table() {}
void gfx_letterbox(uint16_t width, uint16_t height, float aspect, ViewportRect* viewport) {}
// Returns 0 for every index; the table above stays all zero.
uint32_t gfx_texture_format(uint8_t index) { return {}; }
void gfx_default_state(uint8_t use_fbo, uint8_t use_glsl, const ViewportRect* viewport) {}
void gfx_init() {}
void gfx_shutdown() {}
void fbo_create() {}
void fbo_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target) {}
void fbo_unbind() {}
// Both glyph lookups give 0 for every byte, never GLYPH_NONE or GLYPH_LEAD.
uint8_t glyph_index(uint8_t byte) { return {}; }
uint8_t glyph_index_utf8(uint8_t byte) { return {}; }
