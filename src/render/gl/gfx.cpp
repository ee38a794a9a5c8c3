// Graphics start-up: the letterbox, the texture-format lookup, shutdown and
// the glyph maps (the format table, the default GL state and the framebuffer
// object have files of their own).
#include "render/gfx.h"

#include <array>

#include "content/texgen.h"
#include "database/cosine.h"
#include "runtime/base/log.h"
#include "runtime/base/numeric.h"
#include "vtgl.h"

// Filled by gfx_init from the GL API's table; gfx_texture_format reads it.
uint32_t gfx_texture_formats[8];

void gfx_letterbox(uint16_t width, uint16_t height, float aspect, ViewportRect* viewport) {
    int32_t w = width, h = height, x = 0, y = 0;
    // Narrower than 16:9 keeps the full width and shrinks the height to height * aspect * 9/16,
    // centred: 1280 x 1024 at aspect 4/3 gives 1280 x 768 at y = 128. An aspect of exactly 16:9 as
    // a float is not below this double constant, so it takes the other branch with w = width.
    if (static_cast<double>(aspect) < 1.7777777777) {
        h = numeric_float_to_int(aspect * (static_cast<float>(height) * 0.5625f));
        y = (static_cast<int32_t>(height) - h) / 2;
    } else {
        // Wider than 16:9 keeps the full height and scales the width by 16:9 / aspect: width 1800
        // at aspect 2 gives 1600 at x = 100.
        w = numeric_float_to_int((1.7777778f / aspect) * static_cast<float>(width));
        x = (static_cast<int32_t>(width) - w) / 2;
    }
    viewport->x = static_cast<uint16_t>(x);
    viewport->y = static_cast<uint16_t>(y);
    viewport->width = static_cast<uint16_t>(w);
    viewport->height = static_cast<uint16_t>(h);
}

uint32_t gfx_texture_format(uint8_t index) {
    // Indices 0..7 read the table; any other logs once per run (the static flag) and falls back to
    // GL_RGB.
    if (index < 8) return gfx_texture_formats[index];
    static bool logged = false;
    if (!logged) {
        logged = true;
        log_printf("Texture format %u is unknown, using RGB.", static_cast<unsigned>(index));
    }
    return GL_RGB;
}

void gfx_shutdown() {
    // Frees what gfx_init built: the cosine table and the blend tiles.
    cosine_free_table();
    texgen_free_blend_tiles();
}

// Glyph order of a Font: 36 letters, lower case at 2n and capital at 2n + 1,
// then "?", "!", the digits, "&", "/" and the space.
enum { GLYPH_QUESTION = 72, GLYPH_BANG = 73, GLYPH_DIGIT0 = 74, GLYPH_AMP = 84, GLYPH_SLASH = 85, GLYPH_SPACE = 86 };

// Place in the alphabet of each ASCII letter a..z (the accented letters sit
// between them).
static const uint8_t kLetterPlace[26] = {0,  2,  3,  4,  5,  7,  8,  9,  10, 12, 13, 14, 15,
                                         16, 17, 21, 22, 23, 25, 26, 27, 31, 32, 33, 34, 35};

// The glyph table spans bytes 32..197; the UTF-8 table spans second bytes 0x81..0xBC.
static constexpr int kGlyphFirst = 32, kGlyphCount = 166;
static constexpr int kUtf8First = 0x81, kUtf8Count = 60;

static std::array<uint8_t, kGlyphCount> make_glyph_table() {
    std::array<uint8_t, kGlyphCount> t{};
    for (auto& g : t) g = GLYPH_NONE;
    t[' ' - kGlyphFirst] = GLYPH_SPACE;
    t['!' - kGlyphFirst] = GLYPH_BANG;
    t['&' - kGlyphFirst] = GLYPH_AMP;
    t['/' - kGlyphFirst] = GLYPH_SLASH;
    t['?' - kGlyphFirst] = GLYPH_QUESTION;
    // Digits map in order from GLYPH_DIGIT0: '7' gives 81.
    for (int d = 0; d < 10; ++d) t['0' + d - kGlyphFirst] = static_cast<uint8_t>(GLYPH_DIGIT0 + d);
    for (int c = 0; c < 26; ++c) {
        // Each letter's lower case takes the even glyph 2 * place and its capital the odd one
        // after it.
        t['a' + c - kGlyphFirst] = static_cast<uint8_t>(2 * kLetterPlace[c]);
        t['A' + c - kGlyphFirst] = static_cast<uint8_t>(2 * kLetterPlace[c] + 1);
    }
    // 0xC3 and 0xC5 are UTF-8 lead bytes of two-byte sequences; they map to GLYPH_LEAD, not to a
    // glyph.
    t[0xC3 - kGlyphFirst] = GLYPH_LEAD;
    t[0xC5 - kGlyphFirst] = GLYPH_LEAD;
    return t;
}

static std::array<uint8_t, kUtf8Count> make_utf8_table() {
    static const uint8_t pairs[][2] = {
        {0x81, 3},  {0x89, 13}, {0x8D, 23}, {0x90, 41}, {0x91, 40}, {0x93, 37}, {0x96, 39},
        {0x98, 49}, {0x99, 48}, {0x9A, 57}, {0x9C, 59}, {0xA1, 2},  {0xA9, 12}, {0xAD, 22},
        {0xB0, 61}, {0xB1, 60}, {0xB3, 36}, {0xB6, 38}, {0xBA, 56}, {0xBC, 58},
    };
    std::array<uint8_t, kUtf8Count> t{};
    for (auto& g : t) g = GLYPH_NONE;
    // Only listed second bytes get a glyph; the rest stay GLYPH_NONE.
    for (const auto& p : pairs) t[p[0] - kUtf8First] = p[1];
    return t;
}

// Built once at static initialisation; the lookups only read them.
static const std::array<uint8_t, kGlyphCount> kGlyphTable = make_glyph_table();
static const std::array<uint8_t, kUtf8Count> kUtf8Table = make_utf8_table();

uint8_t glyph_index(uint8_t byte) {
    // Bytes outside the table, including control bytes below 32 and bytes from 198 up, give
    // GLYPH_NONE.
    if (byte < kGlyphFirst || byte >= kGlyphFirst + kGlyphCount) return GLYPH_NONE;
    return kGlyphTable[byte - kGlyphFirst];
}

uint8_t glyph_index_utf8(uint8_t byte) {
    if (byte < kUtf8First || byte >= kUtf8First + kUtf8Count) return GLYPH_NONE;
    return kUtf8Table[byte - kUtf8First];
}
