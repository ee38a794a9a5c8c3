// Placeholder: replaced when this module lands.
#include "render/mat.h"

// All three do nothing: no mipmaps are uploaded, mat_pot_size returns 0 and mat_resize_nearest
// returns null for any input.
void mat_upload_mipmaps(uint32_t width, uint32_t height, const uint8_t* pixels, int32_t components, int32_t internal_format) {}
uint32_t mat_pot_size(uint32_t size, uint32_t cap) { return {}; }
uint8_t* mat_resize_nearest(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t components, uint32_t new_width, uint32_t new_height) { return {}; }
