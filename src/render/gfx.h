// Graphics start-up: letterbox, texture formats, default GL
// state, the shared framebuffer object and the glyph maps.
#pragma once
#include <cstdint>

extern uint32_t gfx_texture_formats[8];

struct ViewportRect {
    uint16_t x, y, width, height;
};

enum : uint8_t { GLYPH_LEAD = 100, GLYPH_NONE = 101 };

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
