// Where loading goes: the time spent inside the calls that make up its
// parts, each call timed in the same run as the loading around it. Nested
// calls count for the innermost part only (a graph's uploads count as
// uploads, not as graph).
#pragma once
#include <cstdint>

enum LoadPart {
    PART_READ,      // package entries read from the file
    PART_INFLATE,   // descriptions and models inflated
    PART_DECODE,    // PNG and JPEG images decoded
    PART_UPLOAD,    // texture images and buffers handed to the driver
    PART_COMPILE,   // GLSL shaders compiled and programs linked
    PART_MIPMAPS,   // the CPU mipmap chains (their uploads count as uploads)
    PART_GRAPH,     // the procedural-texture graphs
    PART_LAYERS,    // the Layer generators
    PART_EFFECT2D,  // the Effect2D first images
    PART_XML,       // description parsing
    PART_COUNT
};

extern const char* const load_part_names[PART_COUNT];

// Starts counting (after glewInit: the GL entry points that GLEW holds are
// timed through it) and clears the totals.
void load_parts_begin();
// Totals in milliseconds since load_parts_begin; counting stops.
void load_parts_end(double totals[PART_COUNT]);
// Whether every wrap of the part applies in this build (the link's check
// lists those that do not in bench_player.unwrapped); false for a part
// whose total would miss calls. Prints why, once, for each wrap missed.
bool load_part_timed(LoadPart part);
