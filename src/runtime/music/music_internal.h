// The music module's inside, for its own files, the programs' music_open and
// the tests: the decoder, the ring, the refill thread and the audio callback.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "runtime/music/music.h"

int music_refill_thread(void* data);
void music_audio_callback(void* userdata, uint8_t* stream, int length);

// music_open from SDL_Init on, for a name already known to be non-empty
// (a program may set its audio driver first).
int music_open_after_env(const char* name);
// The music file of that name, in the current folder or in "music/"; only
// a bare name of a regular file is opened. Null when there is none.
FILE* music_find_file(const char* name);

// The decoder and the arena that everything it allocates comes from. Real
// files need about 0.2 MB (stereo) to 0.8 MB (5.1 at the highest quality).
constexpr int MUSIC_DECODER_ARENA_BYTES = 4 << 20;
struct stb_vorbis;
struct MusicDecoder {
    stb_vorbis* vorbis;
    char* arena;
};

// The decoder on an open music file, which it takes over (closed on failure,
// and by music_close_decoder): false unless the file begins with "Ogg", its
// headers pass music_headers_fit and stb_vorbis accepts it within the arena. A
// failed open leaves nothing allocated.
bool music_open_decoder(FILE* f, MusicDecoder* decoder, int arena_bytes = MUSIC_DECODER_ARENA_BYTES);
// False for a music file whose Vorbis headers lead stb_vorbis, opened with
// an arena of that size, into a fault (music_check.cpp): a comment header
// past its packet or the arena, a codebook table larger than an int can
// size, a sparse codebook without entries, a mapping of 16 submaps, or a
// setup that leaves less of the arena than decoding a residue of type 2
// takes (stb counts half of it). Reads f from its start, leaves it anywhere;
// *setup_bytes, when given, is what the decoder's setup takes of the arena.
bool music_headers_fit(FILE* f, int arena_bytes, uint64_t* setup_bytes = nullptr);
// stb_vorbis's own count of a lookup-1 codebook's values (-1 when none fits),
// and the sizes of the records its setup allocates.
int music_vorbis_lookup1_values(int entries, int dimensions);
struct MusicVorbisSizes {
    uint32_t codebook, floor, residue, mapping, mapping_channel, decoder;
};
MusicVorbisSizes music_vorbis_sizes();
void music_close_decoder(MusicDecoder* decoder);

// The rates the device is opened at: the file's own, within what audio
// devices play (SDL converts for the device).
constexpr unsigned MUSIC_MIN_RATE = 8000;
constexpr unsigned MUSIC_MAX_RATE = 192000;

// The device is sized in time, so the music starts as soon at every rate:
// its buffer is the power of two frames nearest to 186 ms (8192 frames at
// 44100 Hz, 1024 at 8000 Hz, 16384 at 96000 Hz), and the ring's lead of
// silence is 46 ms of frames (8192 bytes at 44100 Hz).
uint16_t music_device_frames(unsigned rate);
uint32_t music_lead_bytes(unsigned rate);
// The open device's buffer in frames; 0 when none is open.
uint16_t music_device_buffer_frames();

// The decoder's samples as the ring holds them (MusicDecode, context the
// stb_vorbis): signed 16-bit stereo; mono on both channels, three to six
// channels mixed down without clipping, beyond six the first two.
uint32_t music_decode_vorbis(void* context, uint8_t* dst, uint32_t bytes);

// --- the ring -----------------------------------------------------------

constexpr uint32_t MUSIC_RING_BYTES = 262144;  // 16-bit stereo, 4 bytes a frame
constexpr uint32_t MUSIC_LEAD_BYTES = 8192;    // silence ahead of the music at 44100 Hz
constexpr uint32_t MUSIC_LOW_WATER = 32768;    // at or below: the callback waits
constexpr uint32_t MUSIC_MIN_FREE = 8192;      // at or below: nothing is decoded

// r is the read index (0 to 262143), w the write index (0 to 262144).
uint32_t music_ring_buffered(uint32_t r, uint32_t w);
uint32_t music_ring_free(uint32_t r, uint32_t w);
// Bytes to decode in one pass for the given free space; 0 means none. Never
// the whole free space, so the write index never comes back onto the read index.
uint32_t music_chunk_size(uint32_t free_bytes);

// Puts up to `bytes` bytes of samples at dst and returns how many it put (a
// multiple of 4); fewer than asked means the stream has ended.
typedef uint32_t (*MusicDecode)(void* context, uint8_t* dst, uint32_t bytes);

// One refill pass on plain indices: decodes one chunk at w (in two pieces
// across the ring's end) and returns the new write index, advanced by the
// bytes actually decoded. Sets *ended when the decoder ran dry.
uint32_t music_ring_fill(uint8_t* ring, uint32_t r, uint32_t w, MusicDecode decode, void* context, bool* ended);
// One callback's copy on plain indices: fills all `length` bytes of stream and
// returns the new read index. Below the low water mark (unless the stream has
// ended) it plays silence; it never copies more than is buffered and pads the
// rest with silence.
uint32_t music_ring_drain(const uint8_t* ring, uint32_t r, uint32_t w, bool ended, uint8_t* stream, uint32_t length,
                          uint8_t silence);

// The ring shared by the refill thread (writes `write_index` and `ended`) and
// the audio callback (writes `read_index`). Indices are stored with release
// and loaded with acquire, so the bytes an index covers are in place first.
struct MusicRing {
    alignas(4) int16_t samples[MUSIC_RING_BYTES / 2];
    std::atomic<uint32_t> read_index;
    std::atomic<uint32_t> write_index;
    std::atomic<uint8_t> ended;  // the decoder has delivered its last sample
};

// Zeroes the ring; read 0, write lead_bytes (the lead of silence), not ended.
void music_ring_reset(MusicRing* ring, uint32_t lead_bytes = MUSIC_LEAD_BYTES);
// One refill pass (refill thread side); does nothing once ended.
void music_ring_refill(MusicRing* ring, MusicDecode decode, void* context);
// One callback's worth (audio thread side).
void music_ring_play(MusicRing* ring, uint8_t* stream, uint32_t length, uint8_t silence);
