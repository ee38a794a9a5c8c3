// The loader's inside, for its own files, the tools and the tests: the
// loading contexts, incremental loading one node per step, images, and the
// node readers.
#pragma once
#include <cstdint>
#include <cstdio>

#include "database/loader/loader.h"
#include "database/budget.h"
#include "database/loader/loader_util.h"
#include "database/xml.h"

// The loading context of one description.
struct DemoLoad {
    XmlNode* root;
    int32_t node_total;
    int32_t nodes_done;
    XmlNode* section;
    XmlNode* node;
    Demo* demo;
    Budget* budget;     // what the demo may hold; none: no limit
    char message[160];  // the entry's fault, logged at the first step
};

struct LoadedImage {
    int32_t width, height, components;
    uint8_t* pixels;  // owned by the caller
};

struct LoaderState {
    DemoLoad loading;
    DemoLoad main_demo;
    FILE* file;
    uint8_t use_glsl;
    uint8_t keep_pixels;
    uint8_t build_for_renderer;
    Budget budget;  // shared by both contexts
};

// Entry decoding and context set-up.
// Largest inflated description or model block accepted.
enum : uint32_t { LOADER_MAX_INFLATED = 16u << 20 };
// Decodes a compressed entry (32-bit little-endian length L, then zlib) into
// a new buffer of L bytes plus a NUL. Null when the entry is shorter than 6
// bytes, L is past LOADER_MAX_INFLATED, or the stream does not inflate to
// exactly L bytes.
uint8_t* loader_inflate_entry(const uint8_t* entry, uint32_t size, uint32_t* length);
// loader_inflate_entry within a budget: the inflated buffer's count,
// budget_block_bytes(length + 1), is added to *held (the caller releases or
// keeps it). Null with *over set when it would pass the limit.
uint8_t* loader_inflate_within(const uint8_t* entry, uint32_t size, uint32_t* length, BudgetCharge* held, bool* over);
// The one log line of a node refused for the budget.
void loader_log_over_budget(const char* kind, const char* name);
// Counts what a node holds from its first step for as long as its demo
// lives: its record's block and `more` (such as a GL texture name). False,
// with the node's over-budget line (its name cut at name_size - 1), when
// that does not fit: the node then takes no slot.
bool loader_take_record(Budget* budget, uint64_t record_size, uint64_t more, const char* kind, const char* name,
                        size_t name_size);
// loader_new_record counted so: null when it does not fit, or when the pool
// is full ("KIND: no free slot, node skipped." when log_full is set).
template <class T>
T* loader_new_counted(DemoLoad* load, HandlePool* pool, uint64_t more, const char* kind, const char* name,
                      size_t name_size, bool log_full) {
    if (!loader_take_record(load->budget, sizeof(T), more, kind, name, name_size)) return nullptr;
    T* record = loader_new_record<T>(pool, log_full ? kind : nullptr);
    if (!record) budget_give(load->budget, budget_block_bytes(sizeof(T)) + more);
    return record;
}
// Takes a parsed description (or none) into a DemoLoad: counts its nodes,
// points at the first section and makes the Demo with its defaults.
void loader_start_context(DemoLoad* load, XmlNode* root);

// Incremental loading. Opening an entry logs nothing itself: what was wrong
// with it is logged by the description's first step.
void loader_open_entry(FILE* file, const char* name, DemoLoad* load);
void loader_log_entry_message(DemoLoad* load);
// The section after section whose nodes loader_step loads next (one with a
// node), or null; a "Music" and a "LoadingScreen" section on the way are
// read into demo (when given) and passed.
XmlNode* loader_next_node_section(XmlNode* section, Demo* demo);
int32_t loader_step(FILE* file, DemoLoad* load, const GlCaps* caps, uint8_t use_glsl, uint8_t keep_pixels,
                    uint8_t build_for_renderer);
// An entry of the package open as file (bytes owned by the caller), or
// null; one that is there but cannot be read logs "Entry NAME cannot be
// read: WHY." (once for an indexed name) and clears *absent (when given),
// which stays true for an entry the package does not hold.
uint8_t* loader_read_entry(FILE* file, const char* name, uint32_t* size, bool* absent);
LoadedImage loader_load_image(FILE* file, const char* name);
// loader_load_image within a budget: the entry and the decoding are counted
// while they last, the pixels stay counted (the caller gives them back when
// it frees them). An image that would pass the limit is not decoded and
// *over is set.
LoadedImage loader_load_image_within(FILE* file, const char* name, Budget* budget, bool* over);
// Images named by more than one Bitmap or Cubemap face of the descriptions
// (roots) of the package open as file are decoded once: a copy is kept,
// counted in the budget, until the last node that names it. Forgotten
// before the file closes.
void loader_share_images(FILE* file, const XmlNode* const* roots, int count);
void loader_forget_images(FILE* file);
// The kept copy of a shared image, counted in budget; false when there is
// none (the image is decoded).
bool loader_take_shared_image(FILE* file, const char* name, Budget* budget, LoadedImage* out);
// Keeps a copy of a just decoded image when more nodes name it.
void loader_keep_shared_image(FILE* file, const char* name, const LoadedImage* image, Budget* budget);
// What the pixels of an image count for.
uint64_t loader_image_cost(const LoadedImage* image);
uint8_t* loader_read_file(const char* prefix, const char* name, uint32_t* length);
void loader_free_demo(XmlNode* root, Demo* demo, const GlCaps* caps);
// Releases the Layer and ProceduralTexture pixel buffers of a demo.
void loader_release_pixels(Demo* demo);

// Node readers, run by loader_step for the current node.
void loader_read_layer(DemoLoad* load);
void loader_read_procedural_texture(DemoLoad* load);
void loader_read_model(DemoLoad* load, FILE* file, const GlCaps* caps);
void loader_read_variable(DemoLoad* load);
void loader_parse_light(DemoLoad* load);
void loader_read_effect2d(DemoLoad* load, const GlCaps* caps);
void loader_read_bitmap(DemoLoad* load, FILE* file, const GlCaps* caps, uint8_t keep_pixels);
void loader_read_cubemap(DemoLoad* load, FILE* file, uint8_t keep_pixels);
void loader_read_font(DemoLoad* load);
void loader_read_vttexture(DemoLoad* load);
void loader_parse_material(DemoLoad* load, uint8_t use_glsl, uint8_t build_for_renderer, const GlCaps* caps);
void loader_read_genmesh(DemoLoad* load);
void loader_parse_scene(const XmlNode* node, Demo* demo);
void loader_parse_track(const XmlNode* node, Demo* demo);
