// Every drawing state of a demo prepared where nothing shows, in pieces
// while it loads: each clip drawn alone as the warm-up frame draws (no pixel
// changes, all it changed put back), once its scene is loaded, and of its
// objects only those whose drawing state no earlier piece drew.
#pragma once
#include <cstdint>

#include "database/demo.h"
#include "render/gfx.h"
#include "runtime/video/vtvideo.h"

// The sides of the stand-in sampled in place of a mipmapped width x height
// texture that the warm-up must not sample: as many mipmap levels, each side
// a power of two where the texture's is (the driver samples both with the
// same state), and few pixels. A side of 0 or less: 1 x 1.
void render_stand_in_size(int32_t width, int32_t height, int32_t* w, int32_t* h);

// The clips and drawing states prepared so far.
struct RenderPrep;

RenderPrep* render_prep_create();
void render_prep_free(RenderPrep* prep);

// Draws each clip of demo not drawn by an earlier call whose scene and
// target are loaded, with those of its scene's objects (all of them, seen or
// hidden) whose drawing state is new; then puts back all it changed, as
// render_warm_up does. loading: the demo is not finished, so its mipmapped
// procedural textures, whose levels the finish makes, are sampled as
// stand-ins of their shape, format and filters. Returns the objects drawn;
// nothing without framebuffer objects.
uint32_t render_prepare_clips(RenderPrep* prep, Demo* demo, uint8_t loading, uint16_t width, uint16_t height,
                              const ViewportRect* viewport, const GlCaps* caps, uint8_t use_glsl);
