// Decodes the input as an image entry the way the loader does: the checks
// that refuse bytes reaching a known decoder fault, stb's header with the
// loader's size limits, then the pixels of images a 64 MiB budget holds.
// Inputs up to 1 MiB.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <stb_image.h>

#include "database/loader/image_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    // The loader's copy of the entry, changed in place.
    std::vector<uint8_t> bytes(data, data + size);
    int len = image_prepare(bytes.data(), uint32_t(size));
    int w = 0, h = 0, comp = 0;
    if (!len || !image_header(bytes.data(), len, &w, &h, &comp)) return 0;
    // Past 4 M pixels the loader decodes only under a budget of 64 MiB or
    // more, and a larger image only takes longer (a 13584x4096 JPEG of 379
    // bytes, 40 s here, all of it colour conversion).
    if (int64_t(w) * h > (1 << 22)) return 0;
    uint8_t* pixels = image_decode(bytes.data(), len, &w, &h, &comp);
    if (pixels && (w <= 0 || h <= 0 || comp < 1 || comp > 4)) std::abort();
    stbi_image_free(pixels);
    return 0;
}
