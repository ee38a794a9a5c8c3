// The music ring: index arithmetic, chunk sizes, split writes and reads,
// under-run and end-of-stream silence, and the two sides run concurrently.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/music/music_internal.h"
#include "runtime/base/sys.h"

namespace {

TEST(MusicRing, BufferedAndFree) {
    struct Case {
        uint32_t r, w, buffered, free;
    } cases[] = {
        {0, 0, 0, 262144},               // empty
        {0, 8192, 8192, 253952},         // right after the thread starts
        {100000, 100000, 0, 262144},     // empty anywhere
        {245760, 65536, 81920, 180224},  // write index wrapped
        {0, 262144, 262144, 0},          // write index at the ring's end
        {4096, 262144, 258048, 4096},
        {262140, 0, 4, 262140},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(music_ring_buffered(c.r, c.w), c.buffered) << c.r << " " << c.w;
        EXPECT_EQ(music_ring_free(c.r, c.w), c.free) << c.r << " " << c.w;
    }
}

TEST(MusicRing, ChunkSizeByFreeSpace) {
    struct Case {
        uint32_t free, chunk;
    } cases[] = {
        {0, 0},
        {4, 0},
        {8192, 0},
        {8196, 2048},
        {32767, 2048},
        {32768, 4096},
        {65535, 4096},
        {65536, 8192},
        {131071, 8192},
        {131072, 16384},
        {253952, 16384},
        {262143, 16384},
        // An empty ring: one frame stays free, so the ring never reads empty
        // again while full of music.
        {262144, 262140},
    };
    for (const Case& c : cases) EXPECT_EQ(music_chunk_size(c.free), c.chunk) << c.free;
}

// A decoder that records the pieces it is asked for and writes a byte
// pattern, delivering at most `remaining` bytes in all.
struct FakeDecoder {
    const uint8_t* ring_base;
    uint32_t remaining;
    uint8_t next;
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // ring offset, bytes asked
};

uint32_t fake_decode(void* context, uint8_t* dst, uint32_t bytes) {
    FakeDecoder* d = static_cast<FakeDecoder*>(context);
    d->pieces.emplace_back(uint32_t(dst - d->ring_base), bytes);
    uint32_t n = bytes < d->remaining ? bytes : d->remaining;
    for (uint32_t i = 0; i < n; ++i) {
        dst[i] = d->next;  // 1 to 200: never 0 (silence) nor 0xEE (untouched)
        d->next = uint8_t(d->next % 200 + 1);
    }
    d->remaining -= n;
    return n;
}

TEST(MusicRing, FillTable) {
    struct Piece {
        uint32_t offset, bytes;
    };
    struct Case {
        const char* what;
        uint32_t r, w, available;
        uint32_t new_w;
        bool ended;
        std::vector<Piece> pieces;
    } cases[] = {
        {"first chunk after the start", 0, 8192, 1u << 30, 8192 + 16384, false, {{8192, 16384}}},
        {"split at the ring's end", 150000, 253952, 1u << 30, 8192, false, {{253952, 8192}, {0, 8192}}},
        {"ends exactly at the ring's end", 200000, 245760, 1u << 30, 262144, false, {{245760, 16384}}},
        {"write index 262144 counts as 0", 200000, 262144, 1u << 30, 16384, false, {{0, 16384}}},
        {"8192 free: nothing", 16384, 8192, 1u << 30, 8192, false, {}},
        {"8196 free: a small chunk", 16384, 8188, 1u << 30, 8188 + 2048, false, {{8188, 2048}}},
        {"empty ring away from 0", 40000, 40000, 1u << 30, 40000 - 4, false, {{40000, 222144}, {0, 39996}}},
        {"end of stream in the first piece", 0, 8192, 1000, 9192, true, {{8192, 16384}}},
        {"end of stream in the second piece", 150000, 253952, 8192 + 600, 600, true, {{253952, 8192}, {0, 8192}}},
        {"end of stream at a piece boundary", 150000, 253952, 8192, 0, true, {{253952, 8192}, {0, 8192}}},
        {"stream already dry", 0, 8192, 0, 8192, true, {{8192, 16384}}},
    };
    std::vector<uint8_t> ring(MUSIC_RING_BYTES);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(ring.begin(), ring.end(), 0xEE);
        FakeDecoder d = {ring.data(), c.available, 1, {}};
        bool ended = false;
        uint32_t w = music_ring_fill(ring.data(), c.r, c.w, fake_decode, &d, &ended);
        EXPECT_EQ(w, c.new_w);
        EXPECT_EQ(ended, c.ended);
        ASSERT_EQ(d.pieces.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(d.pieces[i].first, c.pieces[i].offset) << i;
            EXPECT_EQ(d.pieces[i].second, c.pieces[i].bytes) << i;
        }
        // Exactly the decoded bytes changed, each in its piece, nothing else.
        size_t written = 0;
        for (uint8_t b : ring) written += b != 0xEE;
        uint32_t asked = 0;
        for (const Piece& p : c.pieces) asked += p.bytes;
        EXPECT_EQ(written, std::min<size_t>(asked, c.available));
    }
}

// Ring bytes that differ from their neighbours, so a copy from the wrong
// place shows.
std::vector<uint8_t> patterned_ring() {
    std::vector<uint8_t> ring(MUSIC_RING_BYTES);
    for (uint32_t i = 0; i < MUSIC_RING_BYTES; ++i) ring[i] = uint8_t((i * 7 + (i >> 8)) % 251 + 1);
    return ring;
}

TEST(MusicRing, DrainTable) {
    const uint8_t silence = 0x5A;  // not 0, so padding is told from copied zeros
    struct Case {
        const char* what;
        uint32_t r, w;
        bool ended;
        uint32_t length;
        uint32_t copied;  // bytes taken from the ring at r; the rest is silence
        uint32_t new_r;
    } cases[] = {
        {"right after the start: under-run", 0, 8192, false, 32768, 0, 0},
        {"buffered 32768: under-run", 1000, 1000 + 32768, false, 32768, 0, 1000},
        {"buffered 32769 copies", 1000, 1000 + 32769, false, 32768, 32768, 1000 + 32768},
        {"read across the ring's end", 245760, 65536, false, 32768, 32768, 16384},
        {"read ending at the ring's end", 229376, 100, false, 32768, 32768, 0},
        {"a callback larger than buffered", 0, 40000, false, 65536, 40000, 40000},
        {"a callback larger than the ring", 0, 262140, false, 600000, 262140, 262140},
        {"write index at 262144", 200000, 262144, false, 32768, 32768, 232768},
        {"ended: the rest plays", 0, 1000, true, 32768, 1000, 1000},
        {"ended and drained: silence", 5000, 5000, true, 32768, 0, 5000},
        {"ended, rest across the end", 260000, 2000, true, 32768, 4144, 2000},
        {"an odd small callback", 0, 50000, false, 3, 3, 3},
    };
    std::vector<uint8_t> ring = patterned_ring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream(c.length, 0xA5);  // stale audio from the last period
        uint32_t r = music_ring_drain(ring.data(), c.r, c.w, c.ended, stream.data(), c.length, silence);
        EXPECT_EQ(r, c.new_r);
        for (uint32_t i = 0; i < c.copied; ++i)
            ASSERT_EQ(stream[i], ring[(c.r + i) % MUSIC_RING_BYTES]) << "byte " << i;
        for (uint32_t i = c.copied; i < c.length; ++i) ASSERT_EQ(stream[i], silence) << "byte " << i;
    }
}

TEST(MusicRing, SplitReadTakesTailThenStart) {
    std::vector<uint8_t> ring = patterned_ring();
    std::vector<uint8_t> stream(32768);
    uint32_t r = music_ring_drain(ring.data(), 245760, 65536, false, stream.data(), 32768, 0);
    EXPECT_EQ(r, 16384u);
    EXPECT_EQ(0, std::memcmp(stream.data(), ring.data() + 245760, 16384));
    EXPECT_EQ(0, std::memcmp(stream.data() + 16384, ring.data(), 16384));
}

TEST(MusicRing, ResetLeadsWithSilence) {
    std::unique_ptr<MusicRing> ring(new MusicRing());
    std::memset(ring->samples, 0x33, sizeof ring->samples);
    ring->read_index = 1234;
    ring->write_index = 99;
    ring->ended = 1;
    music_ring_reset(ring.get());
    EXPECT_EQ(ring->read_index.load(), 0u);
    EXPECT_EQ(ring->write_index.load(), MUSIC_LEAD_BYTES);
    EXPECT_EQ(ring->ended.load(), 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ring->samples);
    for (uint32_t i = 0; i < MUSIC_RING_BYTES; ++i) ASSERT_EQ(bytes[i], 0) << i;

    // The lead alone plays as silence; the first pass decodes 16384 bytes.
    std::vector<uint8_t> stream(32768, 0xA5);
    music_ring_play(ring.get(), stream.data(), 32768, 0);
    for (uint8_t b : stream) ASSERT_EQ(b, 0);
    EXPECT_EQ(ring->read_index.load(), 0u);
    FakeDecoder d = {bytes, 1u << 30, 1, {}};
    music_ring_refill(ring.get(), fake_decode, &d);
    EXPECT_EQ(ring->write_index.load(), MUSIC_LEAD_BYTES + 16384);
}

TEST(MusicRing, NoReplayAfterTheEnd) {
    std::unique_ptr<MusicRing> ring(new MusicRing());
    music_ring_reset(ring.get());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ring->samples);
    FakeDecoder d = {bytes, 100000, 1, {}};
    std::vector<uint8_t> out, stream(32768);
    for (int pass = 0; pass < 50; ++pass) {
        for (int i = 0; i < 4; ++i) music_ring_refill(ring.get(), fake_decode, &d);  // keeps ahead
        music_ring_play(ring.get(), stream.data(), 32768, 0);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    EXPECT_EQ(ring->ended.load(), 1);
    size_t asked_after_end = d.pieces.size();
    music_ring_refill(ring.get(), fake_decode, &d);
    EXPECT_EQ(d.pieces.size(), asked_after_end) << "decoded again after the end";
    // Lead of zeros, the 100000 bytes exactly once, then silence to the end.
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    ASSERT_GE(first, size_t(MUSIC_LEAD_BYTES));
    uint8_t expect = 1;
    for (size_t i = 0; i < 100000; ++i, expect = uint8_t(expect % 200 + 1)) ASSERT_EQ(out[first + i], expect) << i;
    for (size_t i = first + 100000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// The refill pass and the callback on two threads, as in the player: every
// decoded word arrives once, in order (frames are never 0, so the silence
// of under-runs and padding is dropped before comparing).
struct CountingDecoder {
    uint32_t next, last;
};

uint32_t counting_decode(void* context, uint8_t* dst, uint32_t bytes) {
    CountingDecoder* d = static_cast<CountingDecoder*>(context);
    uint32_t n = 0;
    for (; n + 4 <= bytes && d->next <= d->last; n += 4, ++d->next) std::memcpy(dst + n, &d->next, 4);
    return n;
}

TEST(MusicRing, ConcurrentRefillAndPlay) {
    std::unique_ptr<MusicRing> ring(new MusicRing());
    music_ring_reset(ring.get());
    CountingDecoder decoder = {1, 1500000};  // about 6 MB, many laps of the ring
    std::atomic<bool> stop{false};
    std::thread refill([&] {
        while (!stop.load()) {
            music_ring_refill(ring.get(), counting_decode, &decoder);
            std::this_thread::yield();
        }
    });
    std::vector<uint32_t> received;
    received.reserve(decoder.last);
    std::thread play([&] {
        std::vector<uint8_t> stream(32768);
        for (int calls = 0; calls < 10000000; ++calls) {
            music_ring_play(ring.get(), stream.data(), uint32_t(stream.size()), 0);
            for (size_t i = 0; i < stream.size(); i += 4) {
                uint32_t v;
                std::memcpy(&v, &stream[i], 4);
                if (v) received.push_back(v);
            }
            if (ring->ended.load() && music_ring_buffered(ring->read_index.load(), ring->write_index.load()) == 0)
                break;
            std::this_thread::yield();
        }
    });
    play.join();
    stop = true;
    refill.join();
    ASSERT_EQ(received.size(), size_t(decoder.last));
    for (uint32_t i = 0; i < decoder.last; ++i) ASSERT_EQ(received[i], i + 1) << i;
}

// The device buffer and the lead of silence are the same time at every
// rate: powers of two frames nearest to 186 ms, and 46 ms of frames.
TEST(MusicDevice, BufferAndLeadSizedInTime) {
    struct Case {
        unsigned rate;
        uint16_t frames;
        uint32_t lead;
    } cases[] = {
        {8000, 1024, 372 * 4},   {11025, 2048, 512 * 4},  {22050, 4096, 1024 * 4},  {32000, 4096, 1486 * 4},
        {44100, 8192, 2048 * 4}, {48000, 8192, 2229 * 4}, {96000, 16384, 4458 * 4}, {192000, 32768, 8916 * 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(music_device_frames(c.rate), c.frames) << c.rate;
        EXPECT_EQ(music_lead_bytes(c.rate), c.lead) << c.rate;
    }
    EXPECT_EQ(music_lead_bytes(44100), MUSIC_LEAD_BYTES);
}

TEST(MusicName, RelativeNamesBelowTheFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"t.ogg", true},
        {"Music Track 01.ogg", true},
        {"a..b.ogg", true},
        {nullptr, false},
        {"", false},
        {".hidden.ogg", true},
        {"..x", true},
        {".", false},
        {"..", false},
        {"../t.ogg", false},
        {"/etc/passwd", false},
        {"music/t.ogg", true},
        {"a\\b.ogg", true},
        {"c:t.ogg", false},
        {"t\x01.ogg", false},
        {"t\n.ogg", false},
        {"t\x7f.ogg", false},
        {"a/../t.ogg", false},
        {"a\\..\\t.ogg", false},
        {"a/..", false},
        {"\\t.ogg", false},
        {"\\\\host\\t.ogg", false},
        {"Z:/t.ogg", false},
        {"ab:t.ogg", true},
        {"1:t.ogg", true},
        {"./t.ogg", true},
        {"a/./b/t.ogg", true},
        {"a//t.ogg", true},
    };
    for (const Case& c : cases) EXPECT_EQ(sys_is_name_below(c.name), c.ok) << (c.name ? c.name : "(null)");
}

}  // namespace
