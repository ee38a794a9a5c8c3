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
//   bench_player programs PACKAGE OUT [UPLOADS]
//                                       loads the package and writes the
//                                       texts of its distinct GL programs
//                                       (and its texture and buffer uploads)
//   bench_player floor PACKAGE PROGRAMS [UPLOADS [AA]]
//                                       the floor of loading, in a fresh
//                                       process: every entry read, inflated
//                                       and decoded once, every program of
//                                       PROGRAMS compiled and linked once,
//                                       and the time of that and of the
//                                       GL window's start; with UPLOADS
//                                       also the work every run of the
//                                       player must add to it: the uploads
//                                       replayed, the loading screen's load,
//                                       its frames and the slices' least
//                                       wait (AA 1: a multisampled window,
//                                       as the player's with antialiasing)
//
// Needs a display (the bench script runs it under Xvfb).
#include <SDL.h>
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
#include "database/loader.h"
#include "render/gfx.h"
#include "render/render.h"
#include "vtgl.h"

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Not the tools' vtvideo_open_hidden_context: the floor opens a window shown
// as the player's is (antialiased when asked) and times that open.
bool open_gl(SDL_Window** window, int w, int h, bool shown = false) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    *window = SDL_CreateWindow("bench_player", 0, 0, w, h, SDL_WINDOW_OPENGL | (shown ? 0 : SDL_WINDOW_HIDDEN));
    if (!*window || !SDL_GL_CreateContext(*window)) return false;
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
}

GlCaps full_caps() {
    GlCaps caps = {};
    caps.vbo = 1;
    caps.npot = GLEW_ARB_texture_non_power_of_two ? 1 : 0;
    caps.fbo = GLEW_EXT_framebuffer_object ? 1 : 0;
    caps.pbo = GLEW_ARB_pixel_buffer_object ? 1 : 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    caps.texture_units = static_cast<uint8_t>(units > 4 ? 4 : units);
    return caps;
}

// The entry names of a package, read from its directory.
std::vector<std::string> entry_names(const char* path) {
    std::vector<std::string> names;
    FILE* f = std::fopen(path, "rb");
    if (!f) return names;
    std::fseek(f, 3, SEEK_SET);
    uint8_t entry[40];
    while (std::fread(entry, 1, 40, f) == 40) {
        bool empty = true;
        for (int i = 0; i < 32; ++i) empty = empty && entry[i] == 0;
        if (empty) break;
        names.emplace_back(reinterpret_cast<char*>(entry), strnlen(reinterpret_cast<char*>(entry), 32));
    }
    std::fclose(f);
    return names;
}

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

// Loads both demos of the package in the working directory; milliseconds,
// with the time of each part.
double load_all(const GlCaps* caps, double parts[PART_COUNT]) {
    load_parts_begin();
    double start = now_ms();
    Package package = {};
    if (loader_open(&package, 1, 0, 1) != 0) {
        load_parts_end(parts);
        loader_close(&package, caps);
        return -1;
    }
    while (loader_step_loading_screen(&package, caps) <= 99) {}
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, caps) <= 99) {}
    loader_finish_demo(&package);
    glFinish();
    double t = now_ms() - start;
    load_parts_end(parts);
    loader_close(&package, caps);
    return t;
}

int bench_load(const char* path, int rounds) {
    SDL_Window* window = nullptr;
    if (!open_gl(&window, 320, 180)) return 1;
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
    double counted = 0.0;
    for (double p : best_parts) counted += p;
    const double unavoidable = best_parts[PART_READ] + best_parts[PART_INFLATE] + best_parts[PART_DECODE] +
                               best_parts[PART_UPLOAD] + best_parts[PART_COMPILE];
    std::printf("Loading both demos of the sample, best of %d runs alternated with the floor below: %.1f ms\n", rounds,
                best_load);
    std::printf("  where it goes (each part timed around its calls inside that same loading):\n");
    for (int k = 0; k < PART_COUNT; ++k)
        std::printf("    %-28s %8.1f ms  %5.1f%%\n", load_part_names[k], best_parts[k],
                    100.0 * best_parts[k] / best_load);
    std::printf("    %-28s %8.1f ms  %5.1f%%\n", "the rest", best_load - counted,
                100.0 * (best_load - counted) / best_load);
    std::printf(
        "  loading / its unavoidable parts (reading, inflating, decoding, uploads, compiles): %.2f "
        "(%.1f ms / %.1f ms; goal 1.5 or less)\n",
        best_load / unavoidable, best_load, unavoidable);
    std::printf(
        "  loading / reading, inflating and decoding every entry alone: %.2f (%.1f ms / %.1f ms, %zu "
        "entries, best of %d)\n",
        best_load / best_decode, best_load, best_decode, names.size(), rounds);
    gfx_shutdown();
    return 0;
}

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int bench_frames(const char* path, int frames, int step) {
    SDL_Window* window = nullptr;
    const int w = 1280, h = 720;
    if (!open_gl(&window, w, h)) return 1;
    std::string dir = path;
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && chdir(dir.substr(0, slash).c_str()) != 0) return 1;
    gfx_init();
    ViewportRect viewport;
    gfx_letterbox(w, h, 16.0f / 9.0f, &viewport);
    GlCaps caps = full_caps();
    gfx_default_state(caps.fbo, 1, &viewport);
    const long rss_gl = peak_rss_kib();
    Package package = {};
    if (loader_open(&package, 1, 0, 1) != 0) return 1;
    while (loader_step_loading_screen(&package, &caps) <= 99) {}
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, &caps) <= 99) {}
    loader_finish_demo(&package);
    Demo* demo = loader_demo(&package);
    // Frame 1 takes what loading left to the driver; frames 2..N are timed
    // together, the first ten each.
    double first[10] = {};
    double begin = now_ms();
    render_frame(demo, 0, w, h, &viewport, &caps, 1);
    SDL_GL_SwapWindow(window);
    double start = now_ms();
    first[0] = start - begin;
    int done = 1;
    for (int i = 1; frames == 0 || i < frames; ++i) {
        const double before = now_ms();
        const uint32_t drawn = render_frame(demo, static_cast<uint32_t>(i * step), w, h, &viewport, &caps, 1);
        SDL_GL_SwapWindow(window);
        if (i < 10) first[i] = now_ms() - before;
        ++done;
        if (drawn == 0) break;  // the demo has ended
    }
    double spent = now_ms() - start;
    std::printf("frames 1..10 (ms):");
    for (double f : first) std::printf(" %.1f", f);
    std::printf("\n");
    std::printf("frames 2..%d (%d cs apart, %dx%d): %.3f ms, %.3f ms per frame\n", done, step, w, h, spent,
                spent / (done > 1 ? done - 1 : 1));
    loader_close(&package, &caps);
    gfx_shutdown();
    std::printf("peak resident memory: %ld KiB; before loading, with the GL context: %ld KiB\n", peak_rss_kib(),
                rss_gl);
    return 0;
}

// The distinct programs of both demos (identical texts once), each as
// "V length\n" text "F length\n" text.
FILE* uploads_out = nullptr;

void write_upload(const LoadUpload* u) {
    std::fprintf(uploads_out, "%u %u %u %u %u %u %u %u %u %u %u %u %llu\n", u->kind, u->target, u->level, u->internal,
                 u->width, u->height, u->format, u->type, u->alignment, u->object, u->with_data, u->unpack,
                 static_cast<unsigned long long>(u->bytes));
}

int bench_programs(const char* path, const char* out_path, const char* uploads_path) {
    SDL_Window* window = nullptr;
    if (!open_gl(&window, 320, 180)) return 1;
    FILE* out = std::fopen(out_path, "wb");
    if (uploads_path && !(uploads_out = std::fopen(uploads_path, "wb"))) return 1;
    std::string dir = path;
    size_t slash = dir.rfind('/');
    if (!out || (slash != std::string::npos && chdir(dir.substr(0, slash).c_str()) != 0)) return 1;
    gfx_init();
    GlCaps caps = full_caps();
    Package package = {};
    if (uploads_out) load_parts_upload_hook = write_upload;
    load_parts_begin();
    if (loader_open(&package, 1, 0, 1) != 0) return 1;
    while (loader_step_loading_screen(&package, &caps) <= 99) {}
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, &caps) <= 99) {}
    loader_finish_demo(&package);
    double unused[PART_COUNT];
    load_parts_end(unused);
    load_parts_upload_hook = nullptr;
    if (uploads_out) std::fclose(uploads_out);
    std::vector<std::string> seen;
    int written = 0;
    for (Demo* demo : {loader_loading_screen(&package), loader_demo(&package)}) {
        for (uint32_t p = 1; demo && demo->materials && p <= demo->materials->count; ++p) {
            Material* m = pool_item_at<Material>(p, demo->materials);
            if (!m) continue;
            for (GlslProgram* g : {m->generated, &m->custom}) {
                if (!g || g->program == 0 || !g->vertex_text || !g->fragment_text) continue;
                std::string v(*g->vertex_text, g->vertex_length), f(*g->fragment_text, g->fragment_length);
                std::string key = v + '\0' + f;
                bool known = false;
                for (const std::string& k : seen) known = known || k == key;
                if (known) continue;
                seen.push_back(key);
                std::fprintf(out, "V %zu\n", v.size());
                std::fwrite(v.data(), 1, v.size(), out);
                std::fprintf(out, "F %zu\n", f.size());
                std::fwrite(f.data(), 1, f.size(), out);
                ++written;
            }
        }
    }
    std::fclose(out);
    loader_close(&package, &caps);
    gfx_shutdown();
    std::printf("%d distinct programs\n", written);
    return 0;
}

// The uploads written by bench_programs, each line one LoadUpload.
std::vector<LoadUpload> read_uploads(const char* path) {
    std::vector<LoadUpload> uploads;
    FILE* in = path ? std::fopen(path, "rb") : nullptr;
    if (!in) return uploads;
    LoadUpload u = {};
    unsigned long long bytes = 0;
    while (std::fscanf(in, "%u %u %u %u %u %u %u %u %u %u %u %u %llu", &u.kind, &u.target, &u.level, &u.internal,
                       &u.width, &u.height, &u.format, &u.type, &u.alignment, &u.object, &u.with_data, &u.unpack,
                       &bytes) == 13) {
        u.bytes = bytes;
        uploads.push_back(u);
    }
    std::fclose(in);
    return uploads;
}

// Bytes of the client memory an upload reads.
uint64_t upload_source_bytes(const LoadUpload& u) {
    if (u.kind == UPLOAD_BUFFER_DATA) return u.bytes;
    uint64_t components = u.format == GL_RGB               ? 3
                          : u.format == GL_LUMINANCE       ? 1
                          : u.format == GL_LUMINANCE_ALPHA ? 2
                                                           : 4;
    if (u.type != GL_UNSIGNED_BYTE) components *= 4;
    const uint64_t align = u.alignment ? u.alignment : 4;
    const uint64_t row = (u.width * components + align - 1) / align * align;
    return row * u.height;
}

// Replays the uploads into objects of their own, from touched memory (the
// player's decoded images and meshes are), each texture upload from client
// memory or from the pixel buffer it read from; milliseconds, to the
// driver's end, or -1 when a replayed call fails. faults: the page faults
// of the replay.
double replay_uploads(const std::vector<LoadUpload>& uploads, long* faults) {
    uint64_t most = 0;
    for (const LoadUpload& u : uploads) {
        const uint64_t bytes = upload_source_bytes(u);
        if (bytes > most) most = bytes;
    }
    std::vector<uint8_t> source(most + 64, 0x5a);
    // Recorded object -> replayed one (textures 2D and cube kept apart).
    std::vector<std::pair<uint64_t, GLuint>> names;
    auto name_of = [&names](uint64_t key, bool texture) {
        for (const auto& n : names)
            if (n.first == key) return n.second;
        GLuint name = 0;
        if (texture)
            glGenTextures(1, &name);
        else
            glGenBuffers(1, &name);
        names.emplace_back(key, name);
        return name;
    };
    while (glGetError() != GL_NO_ERROR) {}
    struct rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    const double start = now_ms();
    for (const LoadUpload& u : uploads) {
        const void* data = u.with_data ? source.data() : nullptr;
        if (u.kind == UPLOAD_BUFFER_DATA) {
            glBindBuffer(u.target, name_of(u.object, false));
            glBufferData(u.target, static_cast<GLsizeiptr>(u.bytes), data, GL_STATIC_DRAW);
            continue;
        }
        // A pixel buffer left bound would turn the next uploads' pointers
        // into offsets past its end.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, u.unpack ? name_of(u.unpack, false) : 0);
        if (u.unpack) data = nullptr;
        const bool cube = u.target != GL_TEXTURE_2D;
        const GLenum bind = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glBindTexture(bind, name_of((static_cast<uint64_t>(cube ? 2 : 1) << 32) | u.object, true));
        glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(u.alignment ? u.alignment : 4));
        if (u.kind == UPLOAD_TEX_IMAGE)
            glTexImage2D(u.target, static_cast<GLint>(u.level), static_cast<GLint>(u.internal),
                         static_cast<GLsizei>(u.width), static_cast<GLsizei>(u.height), 0, u.format, u.type, data);
        else
            glTexSubImage2D(u.target, static_cast<GLint>(u.level), 0, 0, static_cast<GLsizei>(u.width),
                            static_cast<GLsizei>(u.height), u.format, u.type, data);
    }
    glFinish();
    const double spent = now_ms() - start;
    struct rusage after = {};
    getrusage(RUSAGE_SELF, &after);
    *faults = after.ru_minflt - before.ru_minflt;
    const GLenum error = glGetError();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (error != GL_NO_ERROR) {
        std::fprintf(stderr, "bench_player: a replayed upload failed (GL error 0x%x)\n", error);
        return -1;
    }
    return spent;
}

double floor_parts(const double parts[PART_COUNT]) {
    return parts[PART_READ] + parts[PART_INFLATE] + parts[PART_DECODE] + parts[PART_UPLOAD] + parts[PART_COMPILE];
}

// What every run of the player adds to the floor, in its order: the
// loading screen loaded (less its parts the floor has), one loading frame
// after each 50 ms slice of the demo's load and two at 100, and the wait
// that fills the last slice. The demo's share of the floor (floor less the
// loading screen's parts) sets the fewest slices.
struct Required {
    double open_rest, screen, frames, wait;
    int slices;
};

Required required_work(SDL_Window* window, double floor_ms) {
    Required r = {};
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    ViewportRect viewport;
    gfx_letterbox(static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                  static_cast<float>(w) / static_cast<float>(h > 0 ? h : 1), &viewport);
    gfx_init();
    GlCaps caps = full_caps();
    gfx_default_state(caps.fbo, 1, &viewport);
    double open_parts[PART_COUNT], screen_parts[PART_COUNT];
    Package package = {};
    load_parts_begin();
    double t = now_ms();
    const int32_t opened = loader_open(&package, 1, 0, 1);
    const double open_ms = now_ms() - t;
    load_parts_end(open_parts);
    if (opened != 0) {
        loader_close(&package, &caps);
        r.slices = -1;
        return r;
    }
    load_parts_begin();
    t = now_ms();
    while (loader_step_loading_screen(&package, &caps) <= 99) {}
    loader_finish_loading_screen(&package);
    const double screen_ms = now_ms() - t;
    load_parts_end(screen_parts);
    r.open_rest = open_ms - floor_parts(open_parts);
    r.screen = screen_ms - floor_parts(screen_parts);
    const double demo_share = floor_ms - floor_parts(open_parts) - floor_parts(screen_parts);
    r.slices = demo_share > 50.0 ? static_cast<int>(demo_share / 50.0 + 0.999999) : 1;
    r.wait = 50.0 * r.slices - (demo_share > 0.0 ? demo_share : 0.0);
    Demo* screen = loader_loading_screen(&package);
    t = now_ms();
    for (int k = 0; k < r.slices + 2; ++k) {
        const uint32_t progress = k < r.slices ? static_cast<uint32_t>(100 * (k + 1) / r.slices) : 100;
        render_frame(screen, progress, static_cast<uint16_t>(w), static_cast<uint16_t>(h), &viewport, &caps, 1);
        SDL_GL_SwapWindow(window);
    }
    glFinish();
    r.frames = now_ms() - t;
    loader_close(&package, &caps);
    gfx_shutdown();
    return r;
}

int bench_floor(const char* path, const char* programs_path, const char* uploads_path, bool antialias) {
    SDL_Window* window = nullptr;
    // The player's SDL video is up before START (its settings window).
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    if (antialias) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    }
    const double gl_start = now_ms();
    if (!open_gl(&window, 1280, 720, uploads_path != nullptr)) return 1;
    SDL_GL_SwapWindow(window);
    const double gl_ms = now_ms() - gl_start;
    // The texts are read before the floor's clock starts (at the package's open).
    std::vector<std::string> texts;
    if (FILE* in = std::fopen(programs_path, "rb")) {
        char kind = 0;
        size_t length = 0;
        while (std::fscanf(in, "%c %zu\n", &kind, &length) == 2) {
            std::string t(length, '\0');
            if (std::fread(&t[0], 1, length, in) != length) break;
            texts.push_back(t);
        }
        std::fclose(in);
    }
    std::vector<std::string> names = entry_names(path);
    double decode = decode_all(path, names);
    double start = now_ms();
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        GLuint program = glCreateProgram();
        for (int k = 0; k < 2; ++k) {
            const char* text = texts[i + k].c_str();
            const GLint length = static_cast<GLint>(texts[i + k].size());
            glShaderSource(shaders[k], 1, &text, &length);
            glCompileShader(shaders[k]);
            glAttachShader(program, shaders[k]);
        }
        glLinkProgram(program);
    }
    glFinish();
    SDL_GL_SwapWindow(window);
    double compile = now_ms() - start;
    std::printf("floor: %.1f ms reading, inflating and decoding %zu entries, %.1f ms compiling %zu programs\n", decode,
                names.size(), compile, texts.size() / 2);
    std::printf("floor gl %.3f work %.3f\n", gl_ms, decode + compile);
    if (!uploads_path || decode < 0) return decode < 0 ? 1 : 0;
    const std::vector<LoadUpload> uploads = read_uploads(uploads_path);
    long faults = 0;
    const double upload_ms = replay_uploads(uploads, &faults);
    if (upload_ms < 0) return 1;
    const Required r = required_work(window, decode + compile + upload_ms);
    if (r.slices < 0) return 1;
    std::printf(
        "floor: and required: %.1f ms replaying %zu uploads (%ld page faults), %.1f ms loading the loading screen "
        "(less its floor "
        "parts), "
        "%.1f ms drawing its %d frames, %.1f ms waiting out the last slice; not counted: %.1f ms opening the package "
        "(less its floor parts)\n",
        upload_ms, uploads.size(), faults, r.screen, r.frames, r.slices + 2, r.wait, r.open_rest);
    std::printf("floor required uploads %.3f screen %.3f frames %.3f wait %.3f slices %d open %.3f\n", upload_ms,
                r.screen, r.frames, r.wait, r.slices, r.open_rest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "load") == 0) return bench_load(argv[2], argc >= 4 ? std::atoi(argv[3]) : 3);
    if (argc >= 5 && std::strcmp(argv[1], "frames") == 0)
        return bench_frames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : 4);
    if (argc >= 4 && std::strcmp(argv[1], "programs") == 0)
        return bench_programs(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr);
    if (argc >= 4 && std::strcmp(argv[1], "floor") == 0)
        return bench_floor(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr, argc >= 6 && std::atoi(argv[5]) == 1);
    std::fprintf(stderr,
                 "usage: bench_player load PACKAGE [ROUNDS] | frames PACKAGE N STEP | programs PACKAGE OUT [UPLOADS] | "
                 "floor PACKAGE PROGRAMS [UPLOADS [AA]]\n");
    return 2;
}
