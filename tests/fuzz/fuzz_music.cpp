// Opens fuzzer input as a music file the way music_open does and plays it
// through the ring, as the refill thread and the audio callback would.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "runtime/music.h"

namespace {

uint32_t decode(void* context, uint8_t* dst, uint32_t bytes) {
    int frames = stb_vorbis_get_samples_short_interleaved(static_cast<stb_vorbis*>(context), 2,
                                                          reinterpret_cast<short*>(dst), int(bytes / 2));
    return frames > 0 ? uint32_t(frames) * 4 : 0;
}

}  // namespace

// stb_vorbis keeps a sparse codebook's temporary length table when the setup
// header fails to parse after it: bounded by the file, once per failed open.
extern "C" const char* __lsan_default_suppressions() { return "leak:start_decoder\n"; }
// A file may claim any size; as in the player, a failed malloc is an error.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (!f) return 0;
    stb_vorbis* v = music_open_decoder(f);
    if (!v) return 0;
    stb_vorbis_info info = stb_vorbis_get_info(v);
    if (info.sample_rate == 44100 && info.channels == 2) {
        static std::unique_ptr<MusicRing> ring(new MusicRing());
        music_ring_reset(ring.get());
        std::vector<uint8_t> stream(32768);
        // About 6 s of music at most, four refill passes per callback.
        for (int call = 0; call < 32 && !ring->ended.load(); ++call) {
            for (int pass = 0; pass < 4; ++pass) music_ring_refill(ring.get(), decode, v);
            music_ring_play(ring.get(), stream.data(), uint32_t(stream.size()), 0);
        }
    }
    stb_vorbis_close(v);
    return 0;
}
