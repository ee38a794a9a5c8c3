// The image decode the loader makes, and the walk over a JPEG's marker
// segments that refuses what Debian's stb_image 2.27 mishandles:
//  - a Huffman table whose 16 code counts sum past 256 (stb fills its
//    257-entry size list and 256 values past their ends, even from
//    stbi_info);
//  - a scan decoded with a Huffman table no DHT defined, or a block
//    dequantised with a table no DQT defined: stb does not clear its decoder
//    record, so it reads whatever the heap held, a table's lookups indexing
//    far outside its arrays.
// The walk reads the bytes as stb does (fill bytes, segment lengths, junk
// before the frame, the first marker after the entropy-coded data). Where
// stb would stop with an error, the walk stops too and lets stb refuse.
#include "database/loader/image_check.h"

#include <stb_image.h>

#include <cstring>

namespace {

uint32_t read_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

constexpr int MARKER_NONE = 0xff;

struct JpegWalk {
    const uint8_t* at;
    const uint8_t* end;
    int marker;  // read ahead by the entropy-coded data, else MARKER_NONE
    bool huffman[2][4];
    bool quant[4];
    int components;
    int id[4], tq[4];
    bool progressive;
    int height;
};

// Past the end the decoder reads zeros.
int get8(JpegWalk* j) { return j->at < j->end ? *j->at++ : 0; }
int get16(JpegWalk* j) {
    int hi = get8(j);
    return hi << 8 | get8(j);
}
void skip(JpegWalk* j, int n) {
    if (n <= 0) return;
    j->at = n < j->end - j->at ? j->at + n : j->end;
}

int get_marker(JpegWalk* j) {
    if (j->marker != MARKER_NONE) {
        int m = j->marker;
        j->marker = MARKER_NONE;
        return m;
    }
    int x = get8(j);
    if (x != 0xff) return MARKER_NONE;
    while (x == 0xff) x = get8(j);
    return x;
}

enum Verdict { GO_ON, STB_REFUSES, FAULT };

// A table or parameter segment between the markers of the frame.
Verdict segment(JpegWalk* j, int m) {
    if (m == 0xdd) {  // DRI
        if (get16(j) != 4) return STB_REFUSES;
        get16(j);
        return GO_ON;
    }
    if (m == 0xdb) {  // DQT
        int left = get16(j) - 2;
        while (left > 0) {
            int q = get8(j), precision = q >> 4, t = q & 15;
            if (precision > 1 || t > 3) return STB_REFUSES;
            skip(j, precision ? 128 : 64);
            j->quant[t] = true;
            left -= precision ? 129 : 65;
        }
        return left == 0 ? GO_ON : STB_REFUSES;
    }
    if (m == 0xc4) {  // DHT
        int left = get16(j) - 2;
        while (left > 0) {
            int q = get8(j), tc = q >> 4, th = q & 15;
            if (tc > 1 || th > 3) return STB_REFUSES;
            int n = 0;
            for (int i = 0; i < 16; ++i) n += get8(j);
            if (n > 256) return FAULT;
            skip(j, n);
            j->huffman[tc][th] = true;
            left -= 17 + n;
        }
        return left == 0 ? GO_ON : STB_REFUSES;
    }
    if ((m >= 0xe0 && m <= 0xef) || m == 0xfe) {  // APPn, COM
        int length = get16(j);
        if (length < 2) return STB_REFUSES;
        skip(j, length - 2);
        return GO_ON;
    }
    return STB_REFUSES;
}

Verdict frame_header(JpegWalk* j) {
    int length = get16(j);
    if (length < 11 || get8(j) != 8) return STB_REFUSES;
    j->height = get16(j);
    int width = get16(j);
    int c = get8(j);
    if (j->height == 0 || width == 0 || (c != 1 && c != 3 && c != 4) || length != 8 + 3 * c) return STB_REFUSES;
    j->components = c;
    int h[4], v[4], h_max = 1, v_max = 1;
    for (int i = 0; i < c; ++i) {
        j->id[i] = get8(j);
        int q = get8(j);
        h[i] = q >> 4;
        v[i] = q & 15;
        j->tq[i] = get8(j);
        if (h[i] < 1 || h[i] > 4 || v[i] < 1 || v[i] > 4 || j->tq[i] > 3) return STB_REFUSES;
        if (h[i] > h_max) h_max = h[i];
        if (v[i] > v_max) v_max = v[i];
    }
    for (int i = 0; i < c; ++i)
        if (h_max % h[i] != 0 || v_max % v[i] != 0) return STB_REFUSES;
    return GO_ON;
}

// A scan's header, then its entropy-coded data up to the marker that ends
// it (restart markers and stuffed bytes belong to the data).
Verdict scan(JpegWalk* j) {
    int length = get16(j);
    int n = get8(j);
    if (n < 1 || n > 4 || n > j->components || length != 6 + 2 * n) return STB_REFUSES;
    int which[4], dc[4], ac[4];
    for (int i = 0; i < n; ++i) {
        int id = get8(j), q = get8(j);
        int w = 0;
        while (w < j->components && j->id[w] != id) ++w;
        if (w == j->components) return STB_REFUSES;
        which[i] = w;
        dc[i] = q >> 4;
        ac[i] = q & 15;
        if (dc[i] > 3 || ac[i] > 3) return STB_REFUSES;
    }
    int start = get8(j), stop = get8(j), a = get8(j), high = a >> 4, low = a & 15;
    if (j->progressive) {
        if (start > 63 || stop > 63 || start > stop || high > 13 || low > 13) return STB_REFUSES;
    } else if (start != 0 || high != 0 || low != 0) {
        return STB_REFUSES;
    }
    // The tables the scan decodes with.
    for (int i = 0; i < n; ++i) {
        bool uses_dc, uses_ac;
        if (!j->progressive) {
            uses_dc = uses_ac = true;
            if (!j->quant[j->tq[which[i]]]) return FAULT;
        } else {
            uses_dc = start == 0 && stop == 0 && high == 0;
            uses_ac = start > 0 && n == 1;
        }
        if ((uses_dc && !j->huffman[0][dc[i]]) || (uses_ac && !j->huffman[1][ac[i]])) return FAULT;
    }
    while (j->at < j->end) {
        if (get8(j) != 0xff) continue;
        int c = get8(j);
        while (c == 0xff) c = get8(j);
        if (c == 0 || (c >= 0xd0 && c <= 0xd7)) continue;
        j->marker = c;
        break;
    }
    return GO_ON;
}

Verdict walk_jpeg(JpegWalk* j) {
    if (get_marker(j) != 0xd8) return STB_REFUSES;  // SOI
    int m = get_marker(j);
    // Up to the frame, stb steps over bytes that are no marker.
    while (m != 0xc0 && m != 0xc1 && m != 0xc2) {
        Verdict v = segment(j, m);
        if (v != GO_ON) return v;
        m = get_marker(j);
        while (m == MARKER_NONE) {
            if (j->at >= j->end) return STB_REFUSES;
            m = get_marker(j);
        }
    }
    j->progressive = m == 0xc2;
    Verdict v = frame_header(j);
    if (v != GO_ON) return v;
    for (m = get_marker(j); m != 0xd9; m = get_marker(j)) {
        if (m == 0xda) {
            v = scan(j);
        } else if (m == 0xdc) {  // DNL
            v = get16(j) == 4 && get16(j) == j->height ? GO_ON : STB_REFUSES;
        } else {
            v = segment(j, m);
        }
        if (v != GO_ON) return v;
    }
    // A progressive image is dequantised at its end, every component.
    if (j->progressive)
        for (int i = 0; i < j->components; ++i)
            if (!j->quant[j->tq[i]]) return FAULT;
    return GO_ON;
}

}  // namespace

// Empty IDAT chunks carry no data, and stb copies a leading one into a
// buffer it has not made yet. A chunk that claims more bytes than follow
// ends the data there: stb would grow its buffer to the claimed length (up
// to 2 GiB) before finding the bytes missing. So does a last chunk header
// without room for its checksum, unless its data is there (an IEND cut
// short decodes).
uint32_t image_drop_empty_idat(uint8_t* bytes, uint32_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(bytes, signature, 8) != 0) return size;
    uint32_t in = 8, out = 8;
    while (size - in >= 12) {
        uint32_t length = read_be32(bytes + in);
        if (length > size - in - 12) return out;
        uint32_t chunk = 12 + length;
        if (!(length == 0 && std::memcmp(bytes + in + 4, "IDAT", 4) == 0)) {
            std::memmove(bytes + out, bytes + in, chunk);
            out += chunk;
        }
        in += chunk;
    }
    if (size - in >= 8) {
        uint32_t length = read_be32(bytes + in);
        if (length > size - in - 8 || (length == 0 && std::memcmp(bytes + in + 4, "IDAT", 4) == 0)) return out;
    }
    std::memmove(bytes + out, bytes + in, size - in);
    return out + (size - in);
}

bool image_jpeg_is_safe(const uint8_t* bytes, uint32_t size) {
    JpegWalk j = {};
    j.at = bytes;
    j.end = bytes + size;
    j.marker = MARKER_NONE;
    return walk_jpeg(&j) != FAULT;
}

int image_prepare(uint8_t* bytes, uint32_t size) {
    if (!bytes || size == 0 || size > 0x7fffffffu) return 0;
    uint32_t len = image_drop_empty_idat(bytes, size);
    if (!image_jpeg_is_safe(bytes, len)) return 0;
    return static_cast<int>(len);
}

bool image_header(const uint8_t* bytes, int len, int* width, int* height, int* components) {
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &comp) || w <= 0 || h <= 0 || w > IMAGE_MAX_SIDE ||
        h > IMAGE_MAX_SIDE || static_cast<long long>(w) * h > IMAGE_MAX_PIXELS)
        return false;
    *width = w;
    *height = h;
    *components = comp;
    return true;
}

uint8_t* image_decode(const uint8_t* bytes, int len, int* width, int* height, int* components) {
    return stbi_load_from_memory(bytes, len, width, height, components, 0);
}
