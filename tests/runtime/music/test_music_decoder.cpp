// The music decoder in its arena: real files fit with room to spare, decoding
// allocates nothing, and every open, failed or not, gives all its memory back.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "runtime/music/music_internal.h"
#include "vt_test.h"

namespace {

// Bytes the C heap holds for the program (small blocks and mapped ones).
size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// glibc keeps freed small blocks in a per-thread cache that counts as in use:
// each test runs again in a child without that cache, where the counts are
// exact. True in the child; in the parent, checks the child's result.
bool in_exact_heap_child() {
    if (std::getenv("VT_EXACT_HEAP")) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string output;
    int status = vt_test_rerun_self(std::string(test->test_suite_name()) + "." + test->name(),
                                    {"VT_EXACT_HEAP=1", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"}, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return false;
}

std::vector<uint8_t> music_fixture(const std::string& name) {
    return vt_test_read_file(vt_test_source("tests/data/music/" + name));
}

// Opens bytes as a music file; the decoder takes the FILE over.
bool open_bytes(std::vector<uint8_t>& bytes, MusicDecoder* decoder, int arena = MUSIC_DECODER_ARENA_BYTES) {
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    return f && music_open_decoder(f, decoder, arena);
}

// music_headers_fit over bytes.
bool headers_fit(std::vector<uint8_t>& bytes, int arena, uint64_t* setup_bytes = nullptr) {
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f) {
        ADD_FAILURE() << "fmemopen";
        return false;
    }
    const bool fits = music_headers_fit(f, arena, setup_bytes);
    std::fclose(f);
    return fits;
}

// Where the setup header's packet starts (type 5, "vorbis").
size_t setup_header(const std::vector<uint8_t>& ogg) {
    for (size_t i = 0; i + 7 < ogg.size(); ++i)
        if (ogg[i] == 5 && std::memcmp(&ogg[i + 1], "vorbis", 6) == 0) return i;
    return 0;
}

TEST(MusicDecoder, RealFilesFitTheArenaAndDecodeWithoutTheHeap) {
    if (!in_exact_heap_child()) return;
    for (const char* name : {"chord.ogg", "chord_48k.ogg", "chord_22k.ogg", "chord_mono.ogg", "chord_8k.ogg",
                             "chord_96k.ogg", "chord_5ch.ogg"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> ogg = music_fixture(name);
        ASSERT_FALSE(ogg.empty());
        std::vector<short> samples(4096);
        size_t before = heap_in_use();
        MusicDecoder decoder;
        ASSERT_TRUE(open_bytes(ogg, &decoder));
        stb_vorbis_info info = stb_vorbis_get_info(decoder.vorbis);
        // Generous room: an eighth of the arena is more than any of them needs.
        EXPECT_LE(info.setup_memory_required + info.setup_temp_memory_required + info.temp_memory_required,
                  unsigned(MUSIC_DECODER_ARENA_BYTES / 8));
        size_t opened = heap_in_use();
        int frames = 0, n;
        while ((n = stb_vorbis_get_samples_short_interleaved(decoder.vorbis, 2, samples.data(), 4096)) > 0) frames += n;
        EXPECT_GT(frames, int(info.sample_rate / 4));
        EXPECT_EQ(heap_in_use(), opened) << "decoding allocated";
        music_close_decoder(&decoder);
        EXPECT_EQ(decoder.vorbis, nullptr);
        EXPECT_EQ(decoder.arena, nullptr);
        EXPECT_EQ(heap_in_use(), before);
    }
}

// A five-channel file whose channels each reach 0.75 of full scale: decoded
// for the ring, each side is the mean of its three channels (front, centre,
// rear), never clipped; the decoder's own stereo sum clips it badly. (Six
// channels take the same path, the LFE on both sides.)
TEST(MusicDecoder, FiveChannelsMixDownWithoutClipping) {
    std::vector<uint8_t> ogg = music_fixture("chord_5ch.ogg");
    MusicDecoder decoder;
    ASSERT_TRUE(open_bytes(ogg, &decoder));
    ASSERT_EQ(stb_vorbis_get_info(decoder.vorbis).channels, 5);
    std::vector<int16_t> mixed;
    for (;;) {
        int16_t block[2 * 1000];
        uint32_t got = music_decode_vorbis(decoder.vorbis, reinterpret_cast<uint8_t*>(block), sizeof block);
        mixed.insert(mixed.end(), block, block + got / 2);
        if (got < sizeof block) break;
    }
    music_close_decoder(&decoder);

    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(ogg.data(), int(ogg.size()), &error, nullptr);
    ASSERT_NE(v, nullptr);
    std::vector<float> all(5 * 22050 + 5 * 4096);
    int frames = stb_vorbis_get_samples_float_interleaved(v, 5, all.data(), int(all.size()));
    stb_vorbis_close(v);
    ASSERT_EQ(mixed.size(), size_t(frames) * 2);
    std::vector<short> summed(size_t(frames) * 2);
    v = stb_vorbis_open_memory(ogg.data(), int(ogg.size()), &error, nullptr);
    stb_vorbis_get_samples_short_interleaved(v, 2, summed.data(), int(summed.size()));
    stb_vorbis_close(v);

    auto to_short = [](float x) {
        long s = std::lrint(x * 32768.0f);
        return int(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    };
    int peak = 0, clipped_by_sum = 0;
    for (int i = 0; i < frames; ++i) {
        const float* f = &all[size_t(i) * 5];  // FL, C, FR, RL, RR
        const int left = to_short((f[0] + f[1] + f[3]) / 3.0f);
        const int right = to_short((f[1] + f[2] + f[4]) / 3.0f);
        ASSERT_LE(std::abs(mixed[2 * size_t(i)] - left), 1) << "frame " << i;
        ASSERT_LE(std::abs(mixed[2 * size_t(i) + 1] - right), 1) << "frame " << i;
        peak = std::max({peak, std::abs(int(mixed[2 * size_t(i)])), std::abs(int(mixed[2 * size_t(i) + 1]))});
        clipped_by_sum += std::abs(int(summed[2 * size_t(i)])) >= 32767;
    }
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 8000) << "the mix is not silence";
    EXPECT_GT(clipped_by_sum, frames / 20) << "the fixture does not clip when summed";
}

// A setup larger than the arena fails like a damaged file and keeps nothing.
TEST(MusicDecoder, SetupLargerThanTheArenaIsRefused) {
    if (!in_exact_heap_child()) return;
    std::vector<uint8_t> ogg = music_fixture("chord.ogg");
    for (int arena : {0, 4096, 64 << 10, 160 << 10}) {
        size_t before = heap_in_use();
        MusicDecoder decoder;
        EXPECT_FALSE(open_bytes(ogg, &decoder, arena)) << arena;
        EXPECT_EQ(decoder.vorbis, nullptr);
        EXPECT_EQ(decoder.arena, nullptr);
        EXPECT_EQ(heap_in_use(), before) << arena;
    }
}

// Every one-bit change in the start of the setup header (its codebooks):
// whether the open fails part way or succeeds, closing gives everything back.
// Without the arena, a failed setup kept a codebook's length table.
TEST(MusicDecoder, DamagedSetupsLeaveNothingAllocated) {
    if (!in_exact_heap_child()) return;
    const std::vector<uint8_t> ogg = music_fixture("chord.ogg");
    size_t setup = setup_header(ogg);
    ASSERT_GT(setup, 0u);
    int failed = 0, opened = 0;
    std::vector<short> samples(4096);
    for (size_t at = setup + 7; at < setup + 7 + 48; ++at)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> damaged = ogg;
            damaged[at] ^= uint8_t(1 << bit);
            size_t before = heap_in_use();
            MusicDecoder decoder;
            if (open_bytes(damaged, &decoder)) {
                ++opened;
                while (stb_vorbis_get_samples_short_interleaved(decoder.vorbis, 2, samples.data(), 4096) > 0) {}
                music_close_decoder(&decoder);
            } else {
                ++failed;
            }
            EXPECT_EQ(heap_in_use(), before) << "byte " << at - setup << " bit " << bit;
        }
    EXPECT_GT(failed, 0);
    EXPECT_GT(opened, 0);
}

// --- Vorbis headers written bit by bit -----------------------------------

// Bits least significant first, as Vorbis packs them.
struct Bits {
    std::vector<uint8_t> bytes;
    int used = 0;  // bits in the last byte
    void put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << used);
            used = (used + 1) % 8;
        }
    }
};

uint32_t ogg_page_crc(const std::vector<uint8_t>& page) {
    uint32_t crc = 0;
    for (uint8_t b : page) {
        crc ^= uint32_t(b) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Packets laced onto pages of at most 255 segments; the first page holds
// the first packet alone, as a Vorbis stream begins.
std::vector<uint8_t> ogg_pages(const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<uint8_t> out;
    uint32_t sequence = 0;
    std::vector<uint8_t> lacing, body;
    bool continued = false;
    auto flush = [&](bool next_continues) {
        std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, uint8_t((continued ? 1 : 0) | (sequence == 0 ? 2 : 0))};
        for (int i = 0; i < 8; ++i) page.push_back(0);  // granule position
        for (uint32_t v : {1u, sequence++, 0u})
            for (int i = 0; i < 4; ++i) page.push_back(uint8_t(v >> (8 * i)));
        page.push_back(uint8_t(lacing.size()));
        page.insert(page.end(), lacing.begin(), lacing.end());
        page.insert(page.end(), body.begin(), body.end());
        uint32_t crc = ogg_page_crc(page);
        for (int i = 0; i < 4; ++i) page[22 + i] = uint8_t(crc >> (8 * i));
        out.insert(out.end(), page.begin(), page.end());
        lacing.clear();
        body.clear();
        continued = next_continues;
    };
    for (size_t k = 0; k < packets.size(); ++k) {
        const std::vector<uint8_t>& p = packets[k];
        size_t at = 0;
        for (;;) {
            size_t n = std::min<size_t>(255, p.size() - at);
            lacing.push_back(uint8_t(n));
            body.insert(body.end(), p.begin() + long(at), p.begin() + long(at + n));
            at += n;
            bool last = n < 255;
            if (lacing.size() == 255) flush(!last);
            if (last) break;
        }
        if (k == 0 && !lacing.empty()) flush(false);
    }
    if (!lacing.empty()) flush(false);
    return out;
}

std::vector<uint8_t> id_packet(int channels) {
    Bits b;
    for (char c : std::string("\x01vorbis", 7)) b.put(uint8_t(c), 8);
    b.put(0, 32);
    b.put(uint32_t(channels), 8);
    b.put(44100, 32);
    b.put(0, 32);
    b.put(128000, 32);
    b.put(0, 32);
    b.put(8, 4);   // short blocks of 256
    b.put(11, 4);  // long blocks of 2048
    b.put(1, 8);
    return b.bytes;
}

std::vector<uint8_t> comment_packet(uint32_t comments) {
    Bits b;
    for (char c : std::string("\x03vorbis", 7)) b.put(uint8_t(c), 8);
    b.put(1, 32);
    b.put('x', 8);
    b.put(comments, 32);
    for (uint32_t i = 0; i < comments; ++i) b.put(0, 32);
    b.put(1, 8);
    return b.bytes;
}

// A codebook of `entries` codes of one length (ordered lengths), with a
// lookup table of that type over `dimensions`.
void put_codebook(Bits* b, int dimensions, int entries, int length, int lookup) {
    b->put(0x564342, 24);
    b->put(uint32_t(dimensions), 16);
    b->put(uint32_t(entries), 24);
    b->put(1, 1);  // ordered
    b->put(uint32_t(length - 1), 5);
    int bits = 0;
    for (int n = entries; n > 0; n >>= 1) ++bits;
    b->put(uint32_t(entries), bits);
    b->put(uint32_t(lookup), 4);
    if (lookup) {
        b->put(0, 32);
        b->put(0, 32);
        b->put(0, 4);  // one bit a value
        b->put(0, 1);
        // Every value of a table the decoder takes (one past an int is
        // refused before its values are read).
        uint64_t values = lookup == 2 ? uint64_t(entries) * uint64_t(dimensions) : 2;
        for (uint64_t i = 0; i < std::min<uint64_t>(values, 1u << 20); ++i) b->put(0, 1);
    }
}

// A sparse codebook of `entries` codes of which the first `used` are present.
void put_sparse_codebook(Bits* b, int entries, int used) {
    b->put(0x564342, 24);
    b->put(1, 16);
    b->put(uint32_t(entries), 24);
    b->put(0, 1);  // not ordered
    b->put(1, 1);  // sparse
    for (int j = 0; j < entries; ++j) {
        b->put(j < used, 1);
        if (j < used) b->put(0, 5);  // length 1
    }
    b->put(0, 4);
}

struct SetupShape {
    int submaps = 1;
    void (*codebook)(Bits*) = nullptr;  // in place of the plain one
    int residue_type = 0;
    uint32_t residue_end = 0;  // partitions of one sample each
    bool long_blocks = false;  // the one mode's
};

// A setup header of one codebook, one floor 1 without partitions, one
// residue, one mapping and one mode.
std::vector<uint8_t> setup_packet(const SetupShape& shape, int channels) {
    Bits b;
    for (char c : std::string("\x05vorbis", 7)) b.put(uint8_t(c), 8);
    b.put(0, 8);  // one codebook
    if (shape.codebook)
        shape.codebook(&b);
    else
        put_codebook(&b, 1, 2, 1, 0);
    b.put(0, 6);
    b.put(0, 16);  // one time-domain value, 0
    b.put(0, 6);
    b.put(1, 16);  // floor 1
    b.put(0, 5);
    b.put(0, 2);
    b.put(4, 4);
    b.put(0, 6);
    b.put(uint32_t(shape.residue_type), 16);
    b.put(0, 24);
    b.put(shape.residue_end, 24);
    b.put(0, 24);
    b.put(0, 6);
    b.put(0, 8);
    b.put(0, 3);
    b.put(0, 1);
    b.put(0, 6);
    b.put(0, 16);  // mapping 0
    b.put(shape.submaps > 1, 1);
    if (shape.submaps > 1) b.put(uint32_t(shape.submaps - 1), 4);
    b.put(0, 1);
    b.put(0, 2);
    if (shape.submaps > 1)
        for (int c = 0; c < channels; ++c) b.put(0, 4);
    for (int s = 0; s < shape.submaps; ++s) b.put(0, 24);
    b.put(0, 6);  // one mode
    b.put(shape.long_blocks, 1);
    b.put(0, 16);
    b.put(0, 16);
    b.put(0, 8);
    b.put(1, 1);
    return b.bytes;
}

// The headers, then one audio packet: a block of the one mode, its window
// flags and both channels' floors unused (all zero bits).
std::vector<uint8_t> vorbis_file(const SetupShape& shape, uint32_t comments = 0) {
    return ogg_pages({id_packet(2), comment_packet(comments), setup_packet(shape, 2), {0}});
}

// Header bytes that lead stb_vorbis 1.22 into a fault are refused before it
// sees them; the shapes next to each fault's edge pass, and open.
TEST(MusicDecoder, HeadersThatReachDecoderFaultsAreRefused) {
    struct Row {
        const char* what;
        std::vector<uint8_t> ogg;
        bool fits;
    } rows[] = {
        {"plain setup", vorbis_file({}), true},
        {"15 submaps", vorbis_file({15, nullptr}), true},
        // One more than the decoder's submap tables hold.
        {"16 submaps", vorbis_file({16, nullptr}), false},
        // 32768 entries of 65535 dimensions: the table of values is sized
        // in an int that wraps, and written past the arena.
        {"lookup 2 past an int", vorbis_file({1, [](Bits* b) { put_codebook(b, 65535, 32768, 15, 2); }}), false},
        {"lookup 2 within an int", vorbis_file({1, [](Bits* b) { put_codebook(b, 8, 32768, 15, 2); }}), true},
        // Expanded to 16385 x 65535 floats (where the decoder finds one value
        // per dimension, as armhf's float conversion does).
        {"lookup 1 past an int", vorbis_file({1, [](Bits* b) { put_codebook(b, 65535, 16385, 15, 1); }}), false},
        // Sparse with no entry present: decoding reads before a table never made.
        {"sparse book without entries", vorbis_file({1, [](Bits* b) { put_sparse_codebook(b, 8, 0); }}), false},
        {"sparse book with an entry", vorbis_file({1, [](Bits* b) { put_sparse_codebook(b, 8, 1); }}), true},
        // 600000 comments: their list does not fit the arena, and the
        // decoder then frees the entries of a list it never made.
        {"comment list past the arena", vorbis_file({}, 600000), false},
        {"comments within the arena", vorbis_file({}, 200000), true},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(headers_fit(r.ogg, MUSIC_DECODER_ARENA_BYTES), r.fits);
        MusicDecoder decoder;
        bool opened = open_bytes(r.ogg, &decoder);
        EXPECT_EQ(opened, r.fits) << "stb_vorbis opens every shape that passes";
        if (opened) music_close_decoder(&decoder);
        EXPECT_EQ(decoder.vorbis, nullptr);
    }
}

// The walk counts what the decoder's setup takes of the arena, byte for
// byte, for every real file.
TEST(MusicDecoder, HeaderCheckCountsTheSetupAsTheDecoderDoes) {
    for (const char* name : {"chord.ogg", "chord_22k.ogg", "chord_48k.ogg", "chord_5ch.ogg", "chord_8k.ogg",
                             "chord_96k.ogg", "chord_mono.ogg"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> ogg = music_fixture(name);
        uint64_t setup = 0;
        EXPECT_TRUE(headers_fit(ogg, MUSIC_DECODER_ARENA_BYTES, &setup));
        MusicDecoder decoder;
        ASSERT_TRUE(open_bytes(ogg, &decoder));
        EXPECT_EQ(setup, stb_vorbis_get_info(decoder.vorbis).setup_memory_required);
        music_close_decoder(&decoder);
    }
}

// A residue of type 2 reads a whole long block of 2048 samples, in
// partitions of one: decoding keeps 2 x (8 + 8 x 2048) bytes of classes,
// and stb reserves half of that. An arena left with less than the whole is
// refused; the open decodes the first audio packet, and the block the arena
// cannot give was written through a null pointer.
TEST(MusicDecoder, ArenaThatCannotDecodeAResidueIsRefused) {
    SetupShape shape;
    shape.residue_type = 2;
    shape.residue_end = 2048;
    shape.long_blocks = true;
    std::vector<uint8_t> ogg = vorbis_file(shape);
    uint64_t setup = 0;
    ASSERT_TRUE(headers_fit(ogg, MUSIC_DECODER_ARENA_BYTES, &setup));
    const int needed = 2 * (8 + 8 * 2048);
    for (int spare : {needed / 2 + 64, needed - 8, needed, needed + 4096}) {
        SCOPED_TRACE(spare);
        int arena = int(setup) + spare;
        EXPECT_EQ(headers_fit(ogg, arena), spare >= needed);
        MusicDecoder decoder;
        bool opened = open_bytes(ogg, &decoder, arena);
        EXPECT_EQ(opened, spare >= needed);
        if (opened) music_close_decoder(&decoder);
    }
}

}  // namespace
