// Timing of the loading parts: the linker hands the calls of the player's
// code to the wrappers below (--wrap, see tools/CMakeLists.txt), and the GL
// entry points that GLEW holds are swapped for timed ones.
#include "load_parts.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <GL/glew.h>

#include "content/texgen.h"
#include "database/xml.h"

// Indexed by LoadPart, so the order must follow the enum's.
const char* const load_part_names[PART_COUNT] = {
    "reading entries",           "inflating",           "image decoding",      "GL uploads",
    "shader compiles and links", "mipmap chains (CPU)", "texture graph (CPU)", "Layer generators",
    "Effect2D first images",     "XML parsing",
};

namespace {

// Each wrapped symbol and the part it times (tools/CMakeLists.txt).
struct Wrap {
    // Must equal, character for character, both the name the link wraps and the line the link's
    // check writes to the .unwrapped record.
    const char* symbol;
    LoadPart part;
};
// Decoding and uploads each have two wraps, so one missed wrap makes the whole part unavailable;
// compiles have none, being timed only through GLEW's pointers, so load_part_timed never marks
// them off.
const Wrap wraps[] = {
    {"_Z14dpk_read_entryP8_IO_FILEPKcPj", PART_READ},
    {"stbi_zlib_decode_buffer", PART_INFLATE},
    {"stbi_load_from_memory", PART_DECODE},
    {"stbi_info_from_memory", PART_DECODE},
    {"glTexImage2D", PART_UPLOAD},
    {"glTexSubImage2D", PART_UPLOAD},
    {"_Z18mat_upload_mipmapsjjPKhii", PART_MIPMAPS},
    {"_Z21texgen_evaluate_graphP10HandlePoolS0_i", PART_GRAPH},
    {"_Z21texgen_generate_layerP5Layeri", PART_LAYERS},
    {"_Z17effect2d_generatehtthPKfPPvPh", PART_EFFECT2D},
    {"_Z16xml_parse_withinPKcmPm", PART_XML},
};

// Every Timed checks this, so calls outside load_parts_begin and load_parts_end add nothing.
bool counting = false;
// Each part's own time in ms: time inside its calls less that of timed calls nested in them.
double totals[PART_COUNT];
// The open calls: their part's total and the time their own children took.
struct Open {
    double* total;
    double start;
    double children;
};
// Timed calls nested deeper than 64 are not timed at all; their time stays in the enclosing call's
// own total.
Open stack[64];
int depth = 0;

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Own time by a stack: a graph call of 10 ms holding uploads of 3 ms adds 3 to uploads, passes 3
// to the graph's children, and so adds 7 to the graph.
struct Timed {
    bool on;
    // on is fixed at construction, so a call still open when counting stops pops its own entry and
    // keeps the stack balanced.
    explicit Timed(LoadPart part) : on(counting && depth < 64) {
        if (on) stack[depth++] = Open{&totals[part], now_ms(), 0.0};
    }
    ~Timed() {
        if (!on) return;
        const Open o = stack[--depth];
        const double spent = now_ms() - o.start;
        *o.total += spent - o.children;
        // The parent gets the whole span, this call's children included, since none of it is the
        // parent's own time.
        if (depth > 0) stack[depth - 1].children += spent;
    }
};

// GLEW's own pointers, saved at the first load_parts_begin; once set, they stop a later call from
// saving a timed wrapper as the real one, which would then call itself.
PFNGLBUFFERDATAPROC real_buffer_data;
PFNGLCOMPILESHADERPROC real_compile_shader;
PFNGLLINKPROGRAMPROC real_link_program;

// GLAPIENTRY keeps the calling convention of the GLEW pointer type it replaces.
void GLAPIENTRY timed_buffer_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    Timed t(PART_UPLOAD);
    real_buffer_data(target, size, data, usage);
}
void GLAPIENTRY timed_compile_shader(GLuint shader) {
    Timed t(PART_COMPILE);
    real_compile_shader(shader);
}
void GLAPIENTRY timed_link_program(GLuint program) {
    Timed t(PART_COMPILE);
    real_link_program(program);
}

}  // namespace

// Called each round; a pointer is swapped only once GLEW has filled it, and none is put back, so
// the wrappers stay but add nothing after load_parts_end.
void load_parts_begin() {
    for (double& t : totals) t = 0.0;
    depth = 0;
    if (!real_buffer_data && __glewBufferData) {
        real_buffer_data = __glewBufferData;
        __glewBufferData = timed_buffer_data;
    }
    if (!real_compile_shader && __glewCompileShader) {
        real_compile_shader = __glewCompileShader;
        __glewCompileShader = timed_compile_shader;
    }
    if (!real_link_program && __glewLinkProgram) {
        real_link_program = __glewLinkProgram;
        __glewLinkProgram = timed_link_program;
    }
    counting = true;
}

bool load_part_timed(LoadPart part) {
    // The record is read on the first call only; later calls answer from timed.
    static int state = 0;  // 0 unread; 1 read
    static bool timed[PART_COUNT];
    if (!state) {
        state = 1;
        for (bool& t : timed) t = true;
        char path[4096];
        // 16 bytes are kept free so ".unwrapped" and its terminating zero, 11 bytes copied
        // together, fit after the unterminated readlink result: /x/bench_player becomes
        // /x/bench_player.unwrapped.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 16);
        FILE* f = nullptr;
        if (n > 0) {
            std::memcpy(path + n, ".unwrapped", 11);
            f = std::fopen(path, "r");
        }
        // Without the record every part counts as timed, with one warning.
        if (!f) {
            std::printf("  warning: no record of the link's wrap check (%s): every part shown as timed\n",
                        n > 0 ? path : "bench_player.unwrapped");
        } else {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                // The newline is stripped so each line is compared whole against the symbols;
                // lines matching none are ignored.
                line[std::strcspn(line, "\n")] = 0;
                for (const Wrap& w : wraps) {
                    if (std::strcmp(w.symbol, line) != 0) continue;
                    timed[w.part] = false;
                    std::printf("  warning: the wrap of %s does not apply in this build: %s unavailable\n", line,
                                load_part_names[w.part]);
                }
            }
            std::fclose(f);
        }
    }
    return timed[part];
}

void load_parts_end(double out[PART_COUNT]) {
    // Counting stops first, then the totals are copied; they are reset only by the next
    // load_parts_begin.
    counting = false;
    for (int i = 0; i < PART_COUNT; ++i) out[i] = totals[i];
}

// The wrapped calls.
extern "C" {
// With the link's --wrap, calls to each symbol reach its __wrap_ function and __real_ reaches the
// original, so each wrapper times the call around the real one and returns its result unchanged.
uint8_t* __real__Z14dpk_read_entryP8_IO_FILEPKcPj(FILE*, const char*, uint32_t*);
uint8_t* __wrap__Z14dpk_read_entryP8_IO_FILEPKcPj(FILE* f, const char* name, uint32_t* size) {
    Timed t(PART_READ);
    return __real__Z14dpk_read_entryP8_IO_FILEPKcPj(f, name, size);
}

int __real_stbi_zlib_decode_buffer(char*, int, const char*, int);
int __wrap_stbi_zlib_decode_buffer(char* out, int olen, const char* in, int ilen) {
    Timed t(PART_INFLATE);
    return __real_stbi_zlib_decode_buffer(out, olen, in, ilen);
}

unsigned char* __real_stbi_load_from_memory(const unsigned char*, int, int*, int*, int*, int);
unsigned char* __wrap_stbi_load_from_memory(const unsigned char* b, int len, int* x, int* y, int* c, int want) {
    Timed t(PART_DECODE);
    return __real_stbi_load_from_memory(b, len, x, y, c, want);
}

int __real_stbi_info_from_memory(const unsigned char*, int, int*, int*, int*);
int __wrap_stbi_info_from_memory(const unsigned char* b, int len, int* x, int* y, int* c) {
    Timed t(PART_DECODE);
    return __real_stbi_info_from_memory(b, len, x, y, c);
}

// Direct calls to glTexImage2D are timed here, at the link, while glBufferData and the shader
// calls go through GLEW's pointers and are timed by the swap in load_parts_begin.
void __real_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                         GLenum type, const void* pixels) {
    Timed t(PART_UPLOAD);
    __real_glTexImage2D(target, level, internal, w, h, border, format, type, pixels);
}

void __real_glTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
void __wrap_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                            GLenum type, const void* pixels) {
    Timed t(PART_UPLOAD);
    __real_glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}

void __real__Z18mat_upload_mipmapsjjPKhii(uint32_t, uint32_t, const uint8_t*, int32_t, int32_t);
void __wrap__Z18mat_upload_mipmapsjjPKhii(uint32_t w, uint32_t h, const uint8_t* px, int32_t c, int32_t f) {
    // Uploads made inside a mipmap chain are timed as uploads and taken out of this part's total.
    Timed t(PART_MIPMAPS);
    __real__Z18mat_upload_mipmapsjjPKhii(w, h, px, c, f);
}

void __real__Z21texgen_evaluate_graphP10HandlePoolS0_i(HandlePool*, HandlePool*, int32_t);
void __wrap__Z21texgen_evaluate_graphP10HandlePoolS0_i(HandlePool* nodes, HandlePool* layers, int32_t side) {
    Timed t(PART_GRAPH);
    __real__Z21texgen_evaluate_graphP10HandlePoolS0_i(nodes, layers, side);
}

void __real__Z21texgen_generate_layerP5Layeri(Layer*, int32_t);
void __wrap__Z21texgen_generate_layerP5Layeri(Layer* layer, int32_t side) {
    Timed t(PART_LAYERS);
    __real__Z21texgen_generate_layerP5Layeri(layer, side);
}

void __real__Z17effect2d_generatehtthPKfPPvPh(uint8_t, uint16_t, uint16_t, uint8_t, const float*, void**, uint8_t*);
void __wrap__Z17effect2d_generatehtthPKfPPvPh(uint8_t type, uint16_t w, uint16_t h, uint8_t bpp, const float* v,
                                              void** cell, uint8_t* out) {
    Timed t(PART_EFFECT2D);
    __real__Z17effect2d_generatehtthPKfPPvPh(type, w, h, bpp, v, cell, out);
}

XmlNode* __real__Z16xml_parse_withinPKcmPm(const char*, uint64_t, uint64_t*);
XmlNode* __wrap__Z16xml_parse_withinPKcmPm(const char* text, uint64_t limit, uint64_t* used) {
    Timed t(PART_XML);
    return __real__Z16xml_parse_withinPKcmPm(text, limit, used);
}
}
