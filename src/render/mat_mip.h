// The mipmap downsampler behind mat_upload_mipmaps, kept apart so that a
// chain can be built and checked without GL.
#pragma once
#include <cstdint>

// Side of the next level: half (truncated), a side of 1 stays 1.
uint32_t mat_mip_side(uint32_t side);
// The next level of a width x height image of bpp bytes per pixel (1 to 4),
// new_width x new_height bytes owned by the caller; null on a bad argument
// or a 1x1 image.
uint8_t* mat_mip_next(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t bpp, uint32_t* new_width,
                      uint32_t* new_height);
// Unpack alignment of one uploaded level.
int32_t mat_mip_alignment(uint32_t width, uint32_t height, bool power_of_two);
