// Placeholder for the texture generator: the Layer generators, the blend
// tiles and the operator graph land with their own change. Until then a
// Layer keeps the zeroed image the loader gave it and the graph makes
// nothing.
#include "content/texgen.h"

void texgen_generate_layer(Layer*, int32_t) {}
void texgen_create_blend_tiles() {}
void texgen_free_blend_tiles() {}
void texgen_evaluate_graph(HandlePool*, HandlePool*, int32_t) {}
