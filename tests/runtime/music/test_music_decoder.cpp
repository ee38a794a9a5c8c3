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

}  // namespace
