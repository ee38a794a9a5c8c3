// bench_player: figures a demo player's user cares about, each a ratio of
// two things timed in the same run.
//
//   bench_player load PACKAGE ROUNDS    loads the package's two demos ROUNDS
//                                       times, alternating with inflating and
//                                       decoding every entry alone; the best
//                                       loading with the parts timed inside it
//   bench_player frames PACKAGE N STEP  renders frames STEP cs apart (N of
//                                       them, 0 for the whole demo) and prints
//                                       the time of frames 2..N and the peak
//                                       resident memory
//
// Needs a display (the bench script runs it under Xvfb).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image.h>

#include "database/dpk.h"
#include "load_parts.h"
#include "database/loader/loader.h"
#include "render/gfx.h"
#include "render/render.h"
#include "runtime/main/main_load.h"
#include "runtime/video/video_sdl/vtvideo_sdl.h"
#include "vtgl.h"

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Reads GLEW's extension flags and a GL limit, so a context must be current and GLEW loaded;
// vertex buffers are taken as present without a check.
GlCaps full_caps() {
    GlCaps caps = {};
    caps.vbo = 1;
    caps.npot = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    caps.fbo = GLEW_EXT_framebuffer_object ? 1 : 0;
    caps.pbo = GLEW_ARB_pixel_buffer_object ? 1 : 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Capped at 4: a driver reporting 8 gives 4, one reporting 2 gives 2, and a failed query
    // leaves the 0 it started with.
    caps.texture_units = static_cast<uint8_t>(units > 4 ? 4 : units);
    return caps;
}

// The entry names of a package, read from its directory.
std::vector<std::string> entry_names(const char* path) {
    std::vector<std::string> names;
    FILE* f = std::fopen(path, "rb");
    if (!f) return names;
    // Skips the first 3 bytes, then reads fixed 40-byte records whose first 32 bytes hold the
    // name; a short read at end of file also ends the list.
    std::fseek(f, 3, SEEK_SET);
    uint8_t entry[40];
    while (std::fread(entry, 1, 40, f) == 40) {
        bool empty = true;
        // A record whose 32 name bytes are all zero ends the directory.
        for (int i = 0; i < 32; ++i) empty = empty && entry[i] == 0;
        if (empty) break;
        // strnlen stops at 32, so a name filling all 32 bytes with no terminating zero is still
        // read whole.
        names.emplace_back(reinterpret_cast<char*>(entry), strnlen(reinterpret_cast<char*>(entry), 32));
    }
    std::fclose(f);
    return names;
}

// Chosen by a case-sensitive extension only; the size test needs a character before it, so a bare
// ".png" is not an image.
bool is_image(const std::string& name) {
    return name.size() > 4 &&
           (name.compare(name.size() - 4, 4, ".png") == 0 || name.compare(name.size() - 4, 4, ".jpg") == 0);
}

// Reads, inflates and decodes every entry once; returns milliseconds.
double decode_all(const char* path, const std::vector<std::string>& names) {
    double start = now_ms();
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    dpk_index(f);
    for (const std::string& name : names) {
        uint32_t size = 0;
        uint8_t* bytes = dpk_read_entry(f, name.c_str(), &size);
        if (!bytes) continue;
        if (is_image(name)) {
            int w, h, c;
            stbi_uc* px = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &c, 0);
            stbi_image_free(px);
        } else if (size >= 6) {
            uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
            std::vector<char> out(length + 1);
            stbi_zlib_decode_buffer(out.data(), static_cast<int>(length), reinterpret_cast<const char*>(bytes + 4),
                                    static_cast<int>(size - 4));
        }
        std::free(bytes);
    }
    dpk_forget(f);
    std::fclose(f);
    return now_ms() - start;
}

// Loads both demos of an opened package as the player does, without its
// loading frames and warm-up frame.
void load_package(Package* package, const GlCaps* caps) {
    MainLoad load = {};
    load.package = package;
    load.caps = caps;
    load.use_glsl = 1;
    main_load_package(&load, nullptr, nullptr);
}

// Loads both demos of the package in the working directory; milliseconds,
// with the time of each part.
double load_all(const GlCaps* caps, double parts[PART_COUNT]) {
    // Counting starts before the package opens, so the parts inside opening are charged too; the
    // clock starts after, so the reset of the totals is not.
    load_parts_begin();
    double start = now_ms();
    Package package = {};
    // loader_open takes the package from the working directory, which bench_load has moved into.
    // On failure counting is still stopped and the package closed before returning -1.
    if (loader_open(&package, 1, 0, 1) != 0) {
        load_parts_end(parts);
        loader_close(&package, caps);
        return -1;
    }
    load_package(&package, caps);
    // glFinish waits for the GL work still queued, so it is counted in this loading's time.
    glFinish();
    double t = now_ms() - start;
    load_parts_end(parts);
    loader_close(&package, caps);
    return t;
}

// Entry names are read through the path as given, before the chdir; after it only the bare file
// name is used, for decode_all and, through the working directory, for the loader.
int bench_load(const char* path, int rounds) {
    VtVideoHidden window;
    if (vtvideo_open_hidden_context(&window, 320, 180) != 0) return 1;
    gfx_init();
    ViewportRect viewport;
    gfx_letterbox(320, 180, 16.0f / 9.0f, &viewport);
    gfx_default_state(1, 1, &viewport);
    GlCaps caps = full_caps();
    std::vector<std::string> names = entry_names(path);
    std::string dir = path, file = path;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos) {
        dir = dir.substr(0, slash);
        file = file.substr(slash + 1);
        if (chdir(dir.c_str()) != 0) return 1;
    }
    double best_decode = 1e30, best_load = 1e30;
    double best_parts[PART_COUNT] = {};
    // Each round decodes every entry and then loads, alternating the two; the best of each is kept
    // on its own, and the parts come from the round of the best loading so that they add up
    // against it.
    for (int i = 0; i < rounds; ++i) {
        double parts[PART_COUNT];
        double d = decode_all(file.c_str(), names);
        double l = load_all(&caps, parts);
        if (d < 0 || l < 0) {
            std::fprintf(stderr, "bench_player: cannot read %s\n", path);
            return 1;
        }
        if (d < best_decode) best_decode = d;
        if (l < best_load) {
            best_load = l;
            for (int k = 0; k < PART_COUNT; ++k) best_parts[k] = parts[k];
        }
    }
    // counted sums every part; the whole less it is the time spent inside no wrapped call.
    double counted = 0.0;
    for (double p : best_parts) counted += p;
    // The parts counted as unavoidable: 300 ms of loading over 240 ms of them prints 1.25.
    const double unavoidable = best_parts[PART_READ] + best_parts[PART_INFLATE] + best_parts[PART_DECODE] +
                               best_parts[PART_UPLOAD] + best_parts[PART_COMPILE];
    std::printf("Loading both demos of the sample, best of %d runs, each after the entries alone (below): %.1f ms\n",
                rounds, best_load);
    std::printf("  where it goes (each part timed around its calls inside that same loading):\n");
    bool all_timed = true;
    // load_part_timed comes first in the && and so runs for every part even once all_timed is
    // false; its warnings all print before the table.
    for (int k = 0; k < PART_COUNT; ++k) all_timed = load_part_timed(static_cast<LoadPart>(k)) && all_timed;
    for (int k = 0; k < PART_COUNT; ++k) {
        if (!load_part_timed(static_cast<LoadPart>(k)))
            std::printf("    %-28s  unavailable in this build\n", load_part_names[k]);
        else
            std::printf("    %-28s %8.1f ms  %5.1f%%\n", load_part_names[k], best_parts[k],
                        100.0 * best_parts[k] / best_load);
    }
    const bool unavoidable_timed = load_part_timed(PART_READ) && load_part_timed(PART_INFLATE) &&
                                   load_part_timed(PART_DECODE) && load_part_timed(PART_UPLOAD);
    if (!all_timed)
        std::printf("    %-28s  unavailable in this build\n", "untimed (whole less these)");
    else
        std::printf("    %-28s %8.1f ms  %5.1f%%\n", "untimed (whole less these)", best_load - counted,
                    100.0 * (best_load - counted) / best_load);
    if (!unavoidable_timed)
        std::printf("  loading / its unavoidable parts: unavailable in this build\n");
    else
        std::printf(
            "  loading / its unavoidable parts (reading, inflating, decoding, uploads, compiles): %.2f "
            "(%.1f ms / %.1f ms; goal 1.5 or less)\n",
            best_load / unavoidable, best_load, unavoidable);
    // Loading over the bare reading and decoding of every entry: 300 ms over 200 ms prints 1.50.
    std::printf(
        "  loading / reading, inflating and decoding every entry alone: %.2f (%.1f ms / %.1f ms, %zu "
        "entries, best of %d)\n",
        best_load / best_decode, best_load, best_decode, names.size(), rounds);
    gfx_shutdown();
    vtvideo_close_hidden(&window);
    return 0;
}

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib() {
    // ru_maxrss is a high-water mark, in KiB on Linux, so a later reading never falls below an
    // earlier one.
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Frame i shows demo time i*STEP cs, so STEP 4 renders 0, 4, 8 cs and so on; with N of 0 the loop
// runs until a frame draws nothing. The directory change comes before loader_open, which reads the
// package from the working directory.
int bench_frames(const char* path, int frames, int step) {
    VtVideoHidden window;
    const int w = 1280, h = 720;
    if (vtvideo_open_hidden_context(&window, w, h) != 0) return 1;
    std::string dir = path;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && chdir(dir.substr(0, slash).c_str()) != 0) return 1;
    gfx_init();
    ViewportRect viewport;
    gfx_letterbox(w, h, 16.0f / 9.0f, &viewport);
    GlCaps caps = full_caps();
    gfx_default_state(caps.fbo, 1, &viewport);
    // Taken with only the context and graphics state set up, before the package loads, to set
    // against the final peak.
    const long rss_gl = peak_rss_kib();
    Package package = {};
    if (loader_open(&package, 1, 0, 1) != 0) return 1;
    load_package(&package, &caps);
    Demo* demo = loader_demo(&package);
    // Frame 1 takes what loading left to the driver; frames 2..N are timed
    // together, the first ten each.
    double first[10] = {};
    double begin = now_ms();
    render_frame(demo, 0, w, h, &viewport, &caps, 1);
    vtvideo_swap_hidden(&window);
    double start = now_ms();
    first[0] = start - begin;
    int done = 1;
    // The clock for frames 2..N started after the first swap, so frame 1 and its swap stay out of
    // spent.
    for (int i = 1; frames == 0 || i < frames; ++i) {
        const double before = now_ms();
        const uint32_t drawn = render_frame(demo, static_cast<uint32_t>(i * step), w, h, &viewport, &caps, 1);
        vtvideo_swap_hidden(&window);
        // first[i] holds frame i+1's render and swap for i below 10; later frames go only into
        // spent. A frame that drew nothing is still counted in done.
        if (i < 10) first[i] = now_ms() - before;
        ++done;
        if (drawn == 0) break;  // the demo has ended
    }
    double spent = now_ms() - start;
    std::printf("frames 1..10 (ms):");
    for (double f : first) std::printf(" %.1f", f);
    std::printf("\n");
    // N of 5 renders i from 1 to 4, leaves done at 5 and prints frames 2..5 with spent divided by
    // 4; N of 1 skips the loop and the guard keeps the divisor at 1.
    std::printf("frames 2..%d (%d cs apart, %dx%d): %.3f ms, %.3f ms per frame\n", done, step, w, h, spent,
                spent / (done > 1 ? done - 1 : 1));
    loader_close(&package, &caps);
    gfx_shutdown();
    vtvideo_close_hidden(&window);
    std::printf("peak resident memory: %ld KiB; before loading, with the GL context: %ld KiB\n", peak_rss_kib(),
                rss_gl);
    return 0;
}

}  // namespace

// ROUNDS defaults to 3 when absent. For frames, a STEP that is not positive, including one atoi
// cannot read, becomes 4; N is passed as atoi reads it. Anything else prints usage and exits with
// 2.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "load") == 0) return bench_load(argv[2], argc >= 4 ? std::atoi(argv[3]) : 3);
    if (argc >= 5 && std::strcmp(argv[1], "frames") == 0)
        return bench_frames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : 4);
    std::fprintf(stderr, "usage: bench_player load PACKAGE [ROUNDS] | frames PACKAGE N STEP\n");
    return 2;
}
