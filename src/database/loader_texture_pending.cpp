// Placeholder: replaced when this module lands.
#include "database/loader.h"

// Each reader in this file returns at once, leaving load, the file position and any caps
// untouched.
void loader_read_layer(DemoLoad* load) {}
void loader_read_procedural_texture(DemoLoad* load) {}
void loader_read_effect2d(DemoLoad* load, const GlCaps* caps) {}
void loader_read_bitmap(DemoLoad* load, FILE* file, const GlCaps* caps, uint8_t keep_pixels) {}
void loader_read_cubemap(DemoLoad* load, FILE* file, uint8_t keep_pixels) {}
void loader_read_vttexture(DemoLoad* load) {}
