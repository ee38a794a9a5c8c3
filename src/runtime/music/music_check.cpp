// The checks made on a music file's Vorbis headers before stb_vorbis opens
// it: the faults of Debian's stb_vorbis 1.22 that header bytes reach.
//  - Comment lengths and counts past the packet's end, or allocations past
//    the arena: the decoder sizes them as int (a length near 2^31 wraps its
//    allocation to nothing, and it writes past it), and when the comment
//    list itself does not fit it frees every entry of a list it never made.
//  - A codebook whose lookup table overflows the int the decoder sizes it
//    with (entries times dimensions): it allocates a few bytes and writes
//    the whole table.
//  - A sparse codebook with no used entry: decoding from it reads before a
//    table it never allocated.
//  - A mapping of 16 submaps, one more than the decoder's tables hold.
//  - A setup that leaves the arena too small to decode a residue of type 2:
//    the decoder reserves half of what that takes.
// The walk reads the setup header as stb does, bit for bit; where stb would
// stop with an error, the walk stops and lets stb refuse the file.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/music/music_internal.h"

namespace {

// One Vorbis packet's bytes across Ogg pages, read as the decoder reads them.
struct OggPacketReader {
    FILE* f;
    uint8_t segments[255];
    int segment_count;
    int next_segment;
    uint32_t bytes_in_segment;
    bool last_segment;
};

bool ogg_page_header(OggPacketReader* p, uint8_t* flags) {
    uint8_t h[27];
    if (std::fread(h, 1, sizeof h, p->f) != sizeof h || std::memcmp(h, "OggS", 4) != 0 || h[4] != 0) return false;
    *flags = h[5];
    p->segment_count = h[26];
    p->next_segment = 0;
    return p->segment_count > 0 &&
           std::fread(p->segments, 1, size_t(p->segment_count), p->f) == size_t(p->segment_count);
}

// Takes n bytes of the packet into out (or skips them when out is null);
// false when the packet or the file ends first.
bool ogg_packet_take(OggPacketReader* p, uint8_t* out, uint32_t n) {
    while (n > 0) {
        if (p->bytes_in_segment == 0) {
            if (p->last_segment) return false;
            if (p->next_segment == p->segment_count) {
                uint8_t flags;
                if (!ogg_page_header(p, &flags) || !(flags & 1)) return false;  // must continue the packet
            }
            uint8_t len = p->segments[p->next_segment++];
            p->bytes_in_segment = len;
            p->last_segment = len < 255;
            continue;
        }
        uint32_t step = n < p->bytes_in_segment ? n : p->bytes_in_segment;
        if (out) {
            if (std::fread(out, 1, step, p->f) != step) return false;
            out += step;
        } else if (std::fseek(p->f, long(step), SEEK_CUR) != 0) {
            return false;
        }
        p->bytes_in_segment -= step;
        n -= step;
    }
    return true;
}

// Skips the rest of the packet (its later segments may be on pages that
// continue it), then starts the next one: on the same page while segments
// remain, else on a page that does not continue a packet.
bool ogg_next_packet(OggPacketReader* p) {
    for (;;) {
        if (p->bytes_in_segment && std::fseek(p->f, long(p->bytes_in_segment), SEEK_CUR) != 0) return false;
        p->bytes_in_segment = 0;
        if (p->last_segment) break;
        if (p->next_segment == p->segment_count) {
            uint8_t flags;
            if (!ogg_page_header(p, &flags) || !(flags & 1)) return false;
        }
        uint8_t len = p->segments[p->next_segment++];
        p->bytes_in_segment = len;
        p->last_segment = len < 255;
    }
    if (p->next_segment == p->segment_count) {
        uint8_t flags;
        if (!ogg_page_header(p, &flags) || (flags & 1)) return false;
    }
    p->last_segment = false;
    return true;
}

uint32_t le32(const uint8_t* b) { return b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// What the decoder's setup_malloc takes from the arena for sz bytes.
uint64_t arena_block(uint64_t sz) { return (sz + 7) & ~uint64_t(7); }

// The comment header's vendor and comment lengths all lie inside its
// packet, and the blocks the decoder makes for them fit the arena.
bool comment_header_fits(OggPacketReader* p, uint64_t arena, uint64_t* taken) {
    uint8_t head[7], word[4];
    if (!ogg_packet_take(p, head, sizeof head) || !ogg_packet_take(p, word, 4)) return false;
    uint64_t used = arena_block(uint64_t(le32(word)) + 1);
    if (used > arena || !ogg_packet_take(p, nullptr, le32(word)) || !ogg_packet_take(p, word, 4)) return false;
    uint32_t count = le32(word);
    used += arena_block(uint64_t(count) * sizeof(char*));
    for (uint32_t i = 0; i < count; ++i) {
        if (used > arena || !ogg_packet_take(p, word, 4)) return false;
        used += arena_block(uint64_t(le32(word)) + 1);
        if (!ogg_packet_take(p, nullptr, le32(word))) return false;
    }
    *taken = used;
    return used <= arena;
}

// The setup packet's bits, least significant first; past the packet's end
// every read gives 0, as the decoder's does.
struct BitReader {
    OggPacketReader* p;
    uint32_t acc;
    int bits;
    bool ended;
};

uint32_t get_bits(BitReader* b, int n) {
    if (b->ended || n == 0) return 0;
    if (n > 24) {
        uint32_t low = get_bits(b, 24);
        return low + (get_bits(b, n - 24) << 24);
    }
    while (b->bits < n) {
        uint8_t byte;
        if (!ogg_packet_take(b->p, &byte, 1)) {
            b->ended = true;
            return 0;
        }
        b->acc |= uint32_t(byte) << b->bits;
        b->bits += 8;
    }
    uint32_t z = b->acc & ((1u << n) - 1);
    b->acc >>= n;
    b->bits -= n;
    return z;
}

void skip_bits(BitReader* b, uint64_t n) {
    while (n > 0 && !b->ended && b->bits > 0) {
        get_bits(b, 1);
        --n;
    }
    uint64_t bytes = n / 8;
    while (bytes > 0 && !b->ended) {
        uint32_t step = bytes < (1u << 20) ? uint32_t(bytes) : (1u << 20);
        if (!ogg_packet_take(b->p, nullptr, step)) b->ended = true;
        bytes -= step;
    }
    for (n %= 8; n > 0 && !b->ended; --n) get_bits(b, 1);
}

int ilog(int32_t n) {
    int bits = 0;
    for (; n > 0; n >>= 1) ++bits;
    return bits;
}

enum Verdict { GO_ON, STB_REFUSES, FAULT };

// A block the decoder sizes as an int: past INT_MAX - 7 its rounding wraps.
bool int_block_wraps(uint64_t bytes) { return bytes > uint64_t(INT_MAX) - 7; }

// The setup header as the walk has read it: what the decoder's setup takes
// of the arena, and what decoding takes of the rest.
struct Setup {
    BitReader b;
    MusicVorbisSizes sizes;
    uint64_t used;
    int channels, blocksize_1;
    int codebooks;
    int entries[256], dimensions[256];
    int longest_floor;
    uint64_t residue_temp;
};

void take(Setup* s, uint64_t bytes) { s->used += arena_block(bytes); }

Verdict codebook(Setup* s, int index) {
    BitReader* b = &s->b;
    if (get_bits(b, 24) != 0x564342) return STB_REFUSES;
    int dimensions = int(get_bits(b, 16));
    int entries = int(get_bits(b, 24));
    bool ordered = get_bits(b, 1);
    bool sparse = ordered ? false : get_bits(b, 1);
    if (dimensions == 0 && entries != 0) return STB_REFUSES;
    s->entries[index] = entries;
    s->dimensions[index] = dimensions;
    // Codes longer than the fast table's 10 bits are also kept sorted.
    int used = 0, long_codes = 0;
    if (ordered) {
        int current = 0, length = int(get_bits(b, 5)) + 1;
        while (current < entries) {
            int n = int(get_bits(b, ilog(entries - current)));
            if (length >= 32 || current + n > entries) return STB_REFUSES;
            if (length > 10) long_codes += n;
            current += n;
            ++length;
        }
    } else {
        for (int j = 0; j < entries; ++j) {
            if (sparse && !get_bits(b, 1)) continue;
            int length = int(get_bits(b, 5)) + 1;
            if (length == 32) return STB_REFUSES;
            if (length > 10) ++long_codes;
            ++used;
        }
    }
    if (sparse && used >= entries >> 2) sparse = false;
    if (sparse && used == 0) return FAULT;
    int sorted = sparse ? used : long_codes;
    take(s, uint64_t(sparse ? sorted : entries));  // code lengths
    if (!sparse) take(s, 4 * uint64_t(entries));   // codewords
    if (sorted) {
        take(s, 4 * (uint64_t(sorted) + 1));
        take(s, 4 * (uint64_t(sorted) + 1));
    }
    int lookup = int(get_bits(b, 4));
    if (lookup > 2) return STB_REFUSES;
    if (lookup == 0) return GO_ON;
    get_bits(b, 32);
    get_bits(b, 32);
    int value_bits = int(get_bits(b, 4)) + 1;
    get_bits(b, 1);
    uint64_t values;
    if (lookup == 1) {
        int v = music_vorbis_lookup1_values(entries, dimensions);
        if (v < 0) return STB_REFUSES;
        values = uint64_t(v);
        // Expanded to one float per dimension of every (used) entry.
        uint64_t table = 4 * uint64_t(sparse ? used : entries) * uint64_t(dimensions);
        if (int_block_wraps(table)) return FAULT;
        take(s, table);
    } else {
        values = uint64_t(entries) * uint64_t(dimensions);
        if (values > UINT32_MAX || int_block_wraps(4 * values)) return FAULT;
        take(s, 4 * values);
    }
    if (values == 0) return STB_REFUSES;
    skip_bits(b, values * uint64_t(value_bits));
    return GO_ON;
}

Verdict floors(Setup* s) {
    BitReader* b = &s->b;
    int count = int(get_bits(b, 6)) + 1;
    take(s, uint64_t(count) * s->sizes.floor);
    for (int i = 0; i < count; ++i) {
        if (get_bits(b, 16) != 1) return STB_REFUSES;  // floor 0 is not decoded
        int partitions = int(get_bits(b, 5)), classes[32], max_class = -1;
        for (int j = 0; j < partitions; ++j) {
            classes[j] = int(get_bits(b, 4));
            if (classes[j] > max_class) max_class = classes[j];
        }
        int dims[16];
        for (int j = 0; j <= max_class; ++j) {
            dims[j] = int(get_bits(b, 3)) + 1;
            int subclasses = int(get_bits(b, 2));
            if (subclasses && int(get_bits(b, 8)) >= s->codebooks) return STB_REFUSES;
            for (int k = 0; k < 1 << subclasses; ++k)
                if (int(get_bits(b, 8)) - 1 >= s->codebooks) return STB_REFUSES;
        }
        get_bits(b, 2);
        int range_bits = int(get_bits(b, 4)), values = 2;
        for (int j = 0; j < partitions; ++j) {
            skip_bits(b, uint64_t(dims[classes[j]]) * uint64_t(range_bits));
            values += dims[classes[j]];
        }
        if (values > s->longest_floor) s->longest_floor = values;
    }
    return GO_ON;
}

Verdict residues(Setup* s) {
    BitReader* b = &s->b;
    int count = int(get_bits(b, 6)) + 1;
    take(s, uint64_t(count) * s->sizes.residue);
    for (int i = 0; i < count; ++i) {
        uint32_t type = get_bits(b, 16);
        if (type > 2) return STB_REFUSES;
        uint32_t begin = get_bits(b, 24), end = get_bits(b, 24);
        if (end < begin) return STB_REFUSES;
        uint32_t part_size = get_bits(b, 24) + 1;
        int classifications = int(get_bits(b, 6)) + 1;
        int classbook = int(get_bits(b, 8));
        if (classbook >= s->codebooks) return STB_REFUSES;
        int cascade[64];
        for (int j = 0; j < classifications; ++j) {
            int low = int(get_bits(b, 3));
            cascade[j] = (get_bits(b, 1) ? int(get_bits(b, 5)) * 8 : 0) + low;
        }
        for (int j = 0; j < classifications; ++j)
            for (int k = 0; k < 8; ++k)
                if ((cascade[j] & (1 << k)) && int(get_bits(b, 8)) >= s->codebooks) return STB_REFUSES;
        take(s, 16 * uint64_t(classifications));
        take(s, sizeof(uint8_t*) * uint64_t(s->entries[classbook]));
        s->used += uint64_t(s->entries[classbook]) * arena_block(uint64_t(s->dimensions[classbook]));
        // Decoding keeps one row of partition classes per channel: a type 2
        // residue reads a whole block (its channels interleaved), the others
        // half of one.
        uint32_t size = type == 2 ? uint32_t(s->blocksize_1) : uint32_t(s->blocksize_1) / 2;
        uint32_t first = begin < size ? begin : size, last = end < size ? end : size;
        uint64_t parts = (last - first) / part_size;
        uint64_t temp = arena_block(uint64_t(s->channels) * (sizeof(void*) + parts * sizeof(uint8_t*)));
        if (temp > s->residue_temp) s->residue_temp = temp;
    }
    return GO_ON;
}

Verdict mappings(Setup* s) {
    BitReader* b = &s->b;
    int count = int(get_bits(b, 6)) + 1;
    take(s, uint64_t(count) * s->sizes.mapping);
    for (int i = 0; i < count; ++i) {
        if (get_bits(b, 16) != 0) return STB_REFUSES;
        take(s, uint64_t(s->channels) * s->sizes.mapping_channel);
        int submaps = get_bits(b, 1) ? int(get_bits(b, 4)) + 1 : 1;
        if (submaps == 16) return FAULT;
        if (get_bits(b, 1)) {
            int steps = int(get_bits(b, 8)) + 1;
            if (steps > s->channels) return STB_REFUSES;
            skip_bits(b, uint64_t(steps) * 2 * uint64_t(ilog(s->channels - 1)));
        }
        if (get_bits(b, 2)) return STB_REFUSES;
        if (submaps > 1) skip_bits(b, uint64_t(s->channels) * 4);
        skip_bits(b, uint64_t(submaps) * 24);
    }
    return GO_ON;
}

// The blocks the decoder makes for one block size's transform.
void take_blocksize(Setup* s, int n) {
    take(s, 4 * uint64_t(n / 2));
    take(s, 4 * uint64_t(n / 2));
    take(s, 4 * uint64_t(n / 4));
    take(s, 4 * uint64_t(n / 2));
    take(s, 2 * uint64_t(n / 8));
}

Verdict setup_header(Setup* s, int blocksize_0) {
    BitReader* b = &s->b;
    uint8_t head[7];
    for (uint8_t& c : head) c = uint8_t(get_bits(b, 8));
    if (head[0] != 5 || std::memcmp(head + 1, "vorbis", 6) != 0) return STB_REFUSES;
    s->codebooks = int(get_bits(b, 8)) + 1;
    take(s, uint64_t(s->codebooks) * s->sizes.codebook);
    for (int i = 0; i < s->codebooks; ++i) {
        Verdict v = codebook(s, i);
        if (v != GO_ON) return v;
    }
    for (int i = 0, count = int(get_bits(b, 6)) + 1; i < count; ++i)
        if (get_bits(b, 16) != 0) return STB_REFUSES;
    Verdict v = floors(s);
    if (v == GO_ON) v = residues(s);
    if (v == GO_ON) v = mappings(s);
    if (v != GO_ON) return v;
    for (int i = 0; i < s->channels; ++i) {
        take(s, 4 * uint64_t(s->blocksize_1));
        take(s, 4 * uint64_t(s->blocksize_1) / 2);
        take(s, 2 * uint64_t(s->longest_floor));
    }
    take_blocksize(s, blocksize_0);
    take_blocksize(s, s->blocksize_1);
    take(s, s->sizes.decoder);
    return GO_ON;
}

}  // namespace

bool music_headers_fit(FILE* f, int arena_bytes, uint64_t* setup_bytes) {
    if (setup_bytes) *setup_bytes = 0;
    OggPacketReader p = {};
    p.f = f;
    uint8_t flags;
    // First page: the identification packet alone.
    uint8_t id[30];
    if (!ogg_page_header(&p, &flags) || p.segment_count != 1 || p.segments[0] != sizeof id ||
        std::fread(id, 1, sizeof id, f) != sizeof id)
        return false;
    // The comment packet starts the second page.
    const uint64_t arena = uint64_t(arena_bytes > 0 ? arena_bytes : 0) & ~uint64_t(7);
    if (!ogg_page_header(&p, &flags) || (flags & 1)) return false;
    uint64_t comments = 0;
    if (!comment_header_fits(&p, arena, &comments)) return false;
    if (!ogg_next_packet(&p)) return true;  // the decoder finds no setup header either
    Setup s = {};
    s.used = comments;
    s.b = BitReader{&p, 0, 0, false};
    s.sizes = music_vorbis_sizes();
    s.channels = id[11];
    s.blocksize_1 = 1 << (id[28] >> 4);
    Verdict v = setup_header(&s, 1 << (id[28] & 15));
    if (v == FAULT) return false;
    if (v == STB_REFUSES) return true;
    if (setup_bytes) *setup_bytes = s.used;
    // stb checks that the arena holds the setup and half what a type 2
    // residue's decoding takes; the first audio packet is decoded within the
    // open, and a block the arena cannot give is written through a null
    // pointer.
    return s.used <= arena && arena - s.used >= s.residue_temp;
}
