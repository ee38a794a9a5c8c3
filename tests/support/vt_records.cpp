/*
 * Adds a Bitmap to the pool through vt_test_add and gives it a GL RGB texture, which stays bound
 * to GL_TEXTURE_2D on return.
 */
#include "vt_records.h"

#include "vtgl.h"

Bitmap* vt_test_add_target(HandlePool* bitmaps, int width, int height, const uint8_t* rgb, uint16_t* slot,
                           uint8_t filter) {
    Bitmap* b = nullptr;
    const uint16_t s = vt_test_add(bitmaps, &b);
    // The slot is reported even when the record comes back null; nothing else is made then.
    if (slot) *slot = s;
    if (!b) return nullptr;
    b->width = width;
    b->height = height;
    b->components = 3;
    b->texture_filter = filter;
    glGenTextures(1, &b->texture);
    glBindTexture(GL_TEXTURE_2D, b->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // Filter 2 selects the mipmapped minifying filter; any other value is plain linear.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter == 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return b;
}
