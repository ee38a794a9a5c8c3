// Opens fuzzer input as a music file the way music_open does (found by its
// name in the current folder or in "music/") and plays it through the ring,
// as the refill thread and the audio callback would. Inputs up to 1 MiB: a
// real file is a few hundred KB.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "fuzz_folder.h"
#include "runtime/music/music_internal.h"

namespace {

uint32_t decode(void* context, uint8_t* dst, uint32_t bytes) {
    int frames = stb_vorbis_get_samples_short_interleaved(static_cast<stb_vorbis*>(context), 2,
                                                          reinterpret_cast<short*>(dst), int(bytes / 2));
    return frames > 0 ? uint32_t(frames) * 4 : 0;
}

// A folder of its own (fuzz_folder.h), with "music/" in it; the input is in
// it only while it is found.
std::string dir;

bool make_folder() {
    dir = fuzz_folder_make("fuzz_music");
    return !dir.empty() && mkdir((dir + "/music").c_str(), 0700) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool in_folder = make_folder();
    if (!in_folder) std::abort();
    if (size == 0 || size > (1u << 20)) return 0;
    // The file in either folder the lookup searches, by the input's last byte.
    const std::string path = dir + ((data[size - 1] & 1) ? "/music/a.ogg" : "/a.ogg");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    // Found from the folder as the player finds it, the current directory
    // put back (a crash file with a relative prefix goes where it was).
    char here[4096];
    if (!getcwd(here, sizeof(here)) || chdir(dir.c_str()) != 0) std::abort();
    FILE* f = music_find_file("a.ogg");
    if (chdir(here) != 0) std::abort();
    std::remove(path.c_str());
    if (!f) std::abort();  // the file just written is found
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
