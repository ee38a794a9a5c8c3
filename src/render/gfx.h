// Graphics start-up: cosine table, letterbox, texture formats, default GL
// state, the shared framebuffer object and the glyph maps.
#pragma once
#include <cstdint>

extern float* gfx_cos_table;  // 8192 entries, read through entry 4096
extern uint32_t gfx_texture_formats[8];

struct ViewportRect {
    uint16_t x, y, width, height;
};

enum : uint8_t { GLYPH_LEAD = 100, GLYPH_NONE = 101 };

// The cosine table at trunc(steps) reduced modulo 4096 (the remainder keeps
// the sign, read from the table's middle); outside the 32-bit range or NaN
// reads the middle entry.
inline float gfx_cos_at(float steps) {
    int32_t i = 0;
    if (steps >= -2147483648.0f && steps < 2147483648.0f) i = static_cast<int32_t>(steps);
    return gfx_cos_table[4096 + i % 4096];
}

void gfx_build_cos_table();
void gfx_free_cos_table();
void gfx_letterbox(uint16_t width, uint16_t height, float aspect, ViewportRect* viewport);
uint32_t gfx_texture_format(uint8_t index);
void gfx_default_state(uint8_t use_fbo, uint8_t use_glsl, const ViewportRect* viewport);
void gfx_init();
void gfx_shutdown();
void fbo_create();
void fbo_attach(uint32_t texture, uint32_t renderbuffer, uint32_t target);
void fbo_unbind();
// Nothing attached to the framebuffer object, and it unbound.
void fbo_detach();
// A depth renderbuffer of 16 bits for a render target, made when *name is 0;
// its storage is (re)sized to width x height.
void fbo_depth_buffer(uint32_t* name, int32_t width, int32_t height);
void fbo_delete_depth_buffer(uint32_t* name);  // and sets *name to 0
uint8_t glyph_index(uint8_t byte);
uint8_t glyph_index_utf8(uint8_t byte);
