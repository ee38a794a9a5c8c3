// Opens fuzzer input as a music file the way music_open does and plays it
// through the ring, as the refill thread and the audio callback would.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "runtime/music_internal.h"

namespace {

uint32_t decode(void* context, uint8_t* dst, uint32_t bytes) {
    int frames = stb_vorbis_get_samples_short_interleaved(static_cast<stb_vorbis*>(context), 2,
                                                          reinterpret_cast<short*>(dst), int(bytes / 2));
    return frames > 0 ? uint32_t(frames) * 4 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (!f) return 0;
    MusicDecoder decoder;
    if (!music_open_decoder(f, &decoder)) return 0;
    // Every file the decoder opens plays: any channel count onto two.
    static std::unique_ptr<MusicRing> ring(new MusicRing());
    music_ring_reset(ring.get());
    std::vector<uint8_t> stream(32768);
    // About 6 s of music at most, four refill passes per callback.
    for (int call = 0; call < 32 && !ring->ended.load(); ++call) {
        for (int pass = 0; pass < 4; ++pass) music_ring_refill(ring.get(), decode, decoder.vorbis);
        music_ring_play(ring.get(), stream.data(), uint32_t(stream.size()), 0);
    }
    music_close_decoder(&decoder);
    return 0;
}
