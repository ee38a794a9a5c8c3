// Ogg Vorbis music through the SDL audio device: "AudioBufferThread" decodes
// into a 256 KiB ring, the audio callback only copies out of it.
#include "runtime/music/music.h"
#include "runtime/music/music_internal.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "runtime/base/log.h"
#include "runtime/base/sys.h"

namespace {

struct MusicStream {
    MusicRing ring;
    std::atomic<uint8_t> running{1};  // cleared by music_close
    uint8_t is_ogg;
    MusicDecoder decoder;
    SDL_AudioSpec desired;
    SDL_AudioSpec obtained;
    uint32_t lead_bytes;  // silence ahead of the music, the same time at every rate
    SDL_Thread* thread;
};

MusicStream music;

constexpr int MUSIC_CHANNELS = 2;  // a mono file plays on both
constexpr uint32_t MUSIC_REFILL_DELAY_MS = 17;

int16_t music_sample(float v) {
    long s = std::lrint(v * 32768.0f);
    return int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

// Three to six channels onto two: each side is the mean of the channels
// that play on it (front, centre and rear of that side, centre and LFE on
// both), so the sum never clips.
uint32_t music_decode_mixed(stb_vorbis* vorbis, int channels, uint8_t* dst, uint32_t bytes) {
    // Which sides each channel plays on, in Vorbis order: 1 left, 2 right.
    static const uint8_t sides[7][6] = {{0}, {3}, {1, 2}, {1, 3, 2}, {1, 2, 1, 2}, {1, 3, 2, 1, 2}, {1, 3, 2, 1, 2, 3}};
    float left_share = 0, right_share = 0;
    for (int c = 0; c < channels; ++c) {
        left_share += (sides[channels][c] & 1) ? 1.0f : 0.0f;
        right_share += (sides[channels][c] & 2) ? 1.0f : 0.0f;
    }
    constexpr uint32_t BLOCK = 1024;
    float samples[6][BLOCK];
    float* planes[6] = {samples[0], samples[1], samples[2], samples[3], samples[4], samples[5]};
    int16_t* out = reinterpret_cast<int16_t*>(dst);
    uint32_t wanted = bytes / 4, done = 0;
    while (done < wanted) {
        int ask = int(wanted - done < BLOCK ? wanted - done : BLOCK);
        int got = stb_vorbis_get_samples_float(vorbis, channels, planes, ask);
        if (got <= 0) break;
        for (int i = 0; i < got; ++i) {
            float left = 0, right = 0;
            for (int c = 0; c < channels; ++c) {
                if (sides[channels][c] & 1) left += samples[c][i];
                if (sides[channels][c] & 2) right += samples[c][i];
            }
            out[2 * (done + uint32_t(i))] = music_sample(left / left_share);
            out[2 * (done + uint32_t(i)) + 1] = music_sample(right / right_share);
        }
        done += uint32_t(got);
        if (got < ask) break;
    }
    return done * 4;
}

}  // namespace

uint32_t music_decode_vorbis(void* context, uint8_t* dst, uint32_t bytes) {
    stb_vorbis* vorbis = static_cast<stb_vorbis*>(context);
    int channels = stb_vorbis_get_info(vorbis).channels;
    if (channels >= 3 && channels <= 6) return music_decode_mixed(vorbis, channels, dst, bytes);
    // One or two channels as they are (mono on both); beyond six, the first two.
    int frames =
        stb_vorbis_get_samples_short_interleaved(vorbis, MUSIC_CHANNELS, reinterpret_cast<short*>(dst), int(bytes / 2));
    return frames > 0 ? uint32_t(frames) * 4 : 0;
}

uint16_t music_device_frames(unsigned rate) {
    // 8192 frames at 44100 Hz, about 186 ms, at every rate.
    const int64_t ideal = int64_t(rate) * 8192 / 44100;
    int64_t frames = 256;
    while (frames < 32768 && frames * 2 <= ideal) frames *= 2;
    if (frames < 32768 && ideal - frames > frames * 2 - ideal) frames *= 2;
    return uint16_t(frames);
}

uint32_t music_lead_bytes(unsigned rate) {
    // 2048 frames at 44100 Hz, about 46 ms, at every rate.
    return uint32_t((uint64_t(rate) * 2048 + 22050) / 44100) * 4;
}

namespace {

// The name as it may be shown in the log: control bytes become '?'.
void music_printable_name(const char* name, char* out, size_t size) {
    size_t n = 0;
    for (; name[n] && n + 1 < size; ++n) {
        unsigned char c = static_cast<unsigned char>(name[n]);
        out[n] = (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    out[n] = 0;
}

}  // namespace

// The name, then "music/" and the name, in the working folder. Either
// separator in the name leads into a folder on every program.
FILE* music_find_file(const char* name) {
    if (!sys_is_name_below(name)) return nullptr;
    static const char* const folders[] = {"", "music/"};
    for (const char* folder : folders) {
        char path[4096];
        int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
        if (n < 0 || size_t(n) >= sizeof path) continue;
        for (char* c = path; *c; ++c)
            if (*c == '\\') *c = '/';
        if (FILE* f = sys_open_regular(path)) return f;
    }
    return nullptr;
}

bool music_open_decoder(FILE* f, MusicDecoder* decoder, int arena_bytes) {
    *decoder = MusicDecoder{};
    char head[3];
    if (std::fread(head, 1, sizeof head, f) != sizeof head || std::memcmp(head, "Ogg", 3) != 0) {
        std::fclose(f);
        return false;
    }
    std::rewind(f);
    if (!music_headers_fit(f, arena_bytes)) {
        std::fclose(f);
        return false;
    }
    std::rewind(f);
    char* arena = arena_bytes > 0 ? static_cast<char*>(std::malloc(size_t(arena_bytes))) : nullptr;
    if (!arena) {
        std::fclose(f);
        return false;
    }
    // With an arena stb_vorbis allocates nothing else; a setup that does not
    // fit fails like a damaged one.
    stb_vorbis_alloc alloc = {arena, arena_bytes};
    int error = 0;
    // The decoder owns f from here: it closes it on failure and when closed.
    stb_vorbis* vorbis = stb_vorbis_open_file(f, 1, &error, &alloc);
    if (!vorbis) {
        std::free(arena);
        return false;
    }
    decoder->vorbis = vorbis;
    decoder->arena = arena;
    return true;
}

void music_close_decoder(MusicDecoder* decoder) {
    if (decoder->vorbis) stb_vorbis_close(decoder->vorbis);
    std::free(decoder->arena);
    *decoder = MusicDecoder{};
}

// --- ring arithmetic ----------------------------------------------------

uint32_t music_ring_buffered(uint32_t r, uint32_t w) { return r <= w ? w - r : w + MUSIC_RING_BYTES - r; }

uint32_t music_ring_free(uint32_t r, uint32_t w) { return r > w ? r - w : r + MUSIC_RING_BYTES - w; }

uint32_t music_chunk_size(uint32_t free_bytes) {
    if (free_bytes <= MUSIC_MIN_FREE) return 0;
    uint32_t chunk;
    if (free_bytes < 32768)
        chunk = 2048;
    else if (free_bytes < 65536)
        chunk = 4096;
    else if (free_bytes < 131072)
        chunk = 8192;
    else if (free_bytes < MUSIC_RING_BYTES)
        chunk = 16384;
    else
        chunk = MUSIC_RING_BYTES;
    // Leave at least one frame free: a full ring must not read as empty.
    uint32_t cap = (free_bytes - 4) & ~3u;
    return chunk < cap ? chunk : cap;
}

uint32_t music_ring_fill(uint8_t* ring, uint32_t r, uint32_t w, MusicDecode decode, void* context, bool* ended) {
    uint32_t chunk = music_chunk_size(music_ring_free(r, w));
    if (chunk == 0) return w;
    if (w >= MUSIC_RING_BYTES) w = 0;
    uint32_t first = MUSIC_RING_BYTES - w < chunk ? MUSIC_RING_BYTES - w : chunk;
    uint32_t got = decode(context, ring + w, first);
    if (got > first) got = first;
    if (got < first) {
        *ended = true;
        return w + got;
    }
    uint32_t rest = chunk - first;
    if (rest == 0) return w + first;
    got = decode(context, ring, rest);
    if (got > rest) got = rest;
    if (got < rest) *ended = true;
    return got;
}

uint32_t music_ring_drain(const uint8_t* ring, uint32_t r, uint32_t w, bool ended, uint8_t* stream, uint32_t length,
                          uint8_t silence) {
    uint32_t buffered = music_ring_buffered(r, w);
    if (!ended && buffered <= MUSIC_LOW_WATER) {
        std::memset(stream, silence, length);
        return r;
    }
    uint32_t n = length < buffered ? length : buffered;
    uint32_t first = MUSIC_RING_BYTES - r < n ? MUSIC_RING_BYTES - r : n;
    std::memcpy(stream, ring + r, first);
    std::memcpy(stream + first, ring, n - first);
    std::memset(stream + n, silence, length - n);
    return (r + n) % MUSIC_RING_BYTES;
}

void music_ring_reset(MusicRing* ring, uint32_t lead_bytes) {
    std::memset(ring->samples, 0, sizeof ring->samples);
    ring->ended.store(0, std::memory_order_release);
    ring->read_index.store(0, std::memory_order_release);
    ring->write_index.store(lead_bytes, std::memory_order_release);
}

void music_ring_refill(MusicRing* ring, MusicDecode decode, void* context) {
    if (ring->ended.load(std::memory_order_relaxed)) return;
    uint32_t r = ring->read_index.load(std::memory_order_acquire);
    uint32_t w = ring->write_index.load(std::memory_order_relaxed);
    bool ended = false;
    uint32_t next = music_ring_fill(reinterpret_cast<uint8_t*>(ring->samples), r, w, decode, context, &ended);
    if (next != w) ring->write_index.store(next, std::memory_order_release);
    if (ended) ring->ended.store(1, std::memory_order_release);
}

void music_ring_play(MusicRing* ring, uint8_t* stream, uint32_t length, uint8_t silence) {
    bool ended = ring->ended.load(std::memory_order_acquire) != 0;
    uint32_t w = ring->write_index.load(std::memory_order_acquire);
    uint32_t r = ring->read_index.load(std::memory_order_relaxed);
    uint32_t next =
        music_ring_drain(reinterpret_cast<const uint8_t*>(ring->samples), r, w, ended, stream, length, silence);
    if (next != r) ring->read_index.store(next, std::memory_order_release);
}

// --- the stream ---------------------------------------------------------

int music_refill_thread(void* data) {
    music_ring_reset(&music.ring, music.lead_bytes);
    while (music.running.load(std::memory_order_acquire)) {
        SDL_Delay(MUSIC_REFILL_DELAY_MS);
        music_ring_refill(&music.ring, music_decode_vorbis, music.decoder.vorbis);
    }
    return 0;
}

void music_audio_callback(void* userdata, uint8_t* stream, int length) {
    if (length <= 0) return;
    music_ring_play(&music.ring, stream, uint32_t(length), music.obtained.silence);
}

int music_open_after_env(const char* name) {
    SDL_Init(SDL_INIT_AUDIO);

    FILE* f = music_find_file(name);
    if (!f) {
        char shown[256];
        music_printable_name(name, shown, sizeof shown);
        log_printf("Error: cannot open %s!", shown);
        return 1;
    }
    if (!music_open_decoder(f, &music.decoder)) return 1;
    music.is_ogg = 1;

    // The device runs at the file's rate, so the music keeps its pitch and
    // the demo clock. A rate no device plays is refused like a damaged file:
    // converting from a few Hz would take SDL gigabytes per callback.
    stb_vorbis_info info = stb_vorbis_get_info(music.decoder.vorbis);
    if (info.sample_rate < MUSIC_MIN_RATE || info.sample_rate > MUSIC_MAX_RATE) {
        music_close_decoder(&music.decoder);
        music.is_ogg = 0;
        return 1;
    }

    // No obtained format: SDL allows no changes and converts for the device, so
    // every callback sees signed 16-bit stereo at the file's rate, as the ring
    // assumes (a mono file is decoded onto both channels).
    SDL_zero(music.desired);
    music.desired.freq = int(info.sample_rate);
    music.desired.format = AUDIO_S16LSB;
    music.desired.channels = MUSIC_CHANNELS;
    music.desired.samples = music_device_frames(info.sample_rate);
    music.desired.callback = music_audio_callback;
    music.desired.userdata = nullptr;
    if (SDL_OpenAudio(&music.desired, nullptr) < 0) {
        std::fprintf(stderr, "Couldn't open audio: %s\n", SDL_GetError());
        music_close_decoder(&music.decoder);
        music.is_ogg = 0;
        return 1;
    }
    music.obtained = music.desired;
    music.lead_bytes = music_lead_bytes(info.sample_rate);

    music.running.store(1, std::memory_order_release);
    music.thread = SDL_CreateThread(music_refill_thread, "AudioBufferThread", nullptr);
    if (!music.thread) {
        SDL_CloseAudio();
        music_close_decoder(&music.decoder);
        music.is_ogg = 0;
        return 1;
    }
    return 0;
}

uint16_t music_device_buffer_frames() { return music.thread ? music.obtained.samples : 0; }

void music_play() { SDL_PauseAudio(0); }

void music_close() {
    SDL_PauseAudio(1);
    music.running.store(0, std::memory_order_release);
    if (music.thread) SDL_WaitThread(music.thread, nullptr);
    music.thread = nullptr;
    SDL_CloseAudio();
    if (music.is_ogg) music_close_decoder(&music.decoder);
    music.is_ogg = 0;
}
