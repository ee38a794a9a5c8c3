// Decoding a package's PNG or JPEG bytes with stb_image, in the three steps
// the loader takes, with the bytes that reach a fault of the stb_image the
// build uses refused before stb sees them.
#pragma once
#include <cstdint>

// Largest image side and pixel count decoded; larger images are refused
// before stb allocates for them.
constexpr int IMAGE_MAX_SIDE = 16384;
constexpr long long IMAGE_MAX_PIXELS = 64ll << 20;

// Readies the bytes for the decoder in place: drops a PNG's empty IDAT
// chunks and refuses bytes that reach a known decoder fault. Returns the
// length to decode, or 0 when refused.
int image_prepare(uint8_t* bytes, uint32_t size);

// The image's size and component count, within the limits above.
bool image_header(const uint8_t* bytes, int len, int* width, int* height, int* components);

// The pixels at the image's own component count (stbi_image_free them).
uint8_t* image_decode(const uint8_t* bytes, int len, int* width, int* height, int* components);

// The two passes image_prepare makes, for tests. Drops the empty IDAT
// chunks of a PNG and cuts its chunk list at a chunk that claims more bytes
// than follow; returns the new size (other bytes stay as they are).
uint32_t image_drop_empty_idat(uint8_t* bytes, uint32_t size);
// False for a JPEG whose marker segments lead the decoder into a fault;
// true for anything else.
bool image_jpeg_is_safe(const uint8_t* bytes, uint32_t size);
