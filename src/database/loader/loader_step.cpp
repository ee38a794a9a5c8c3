// Incremental loading: opening a description entry, one node per step,
// images and whole files for the readers (the GL release of a loaded demo
// is gl/loader_release.cpp).
#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "database/dpk.h"
#include "database/loader/image_check.h"
#include "database/loader/loader_internal.h"
#include "database/budget.h"
#include "database/loader/loader_util.h"
#include "render/gl_check.h"
#include "runtime/base/log.h"
#include "runtime/base/sys.h"

namespace {

// Largest file read from the authoring folders.
constexpr long FILE_MAX_BYTES = 1l << 30;

// Bytes are read least significant first, so 0x10 0x00 0x00 0x00 gives 16.
uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Names joined to an authoring folder stay inside it: no separator, and
// not the folder itself or its parent ("b..png" is a file name).
bool is_folder_name(const char* name) {
    if (!name || !name[0]) return false;
    // Both separators are refused on every platform, so a name can only open a file in the given
    // folder.
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

void read_music_section(const XmlNode* section, Demo* demo) {
    const char* file = loader_attr(section, "file");
    if (file) {
        // The name is bounded in a local buffer first, so a refused name never reaches
        // demo->music.
        char name[sizeof(demo->music)];
        loader_copy_name(name, sizeof(name), file);
        if (sys_is_name_below(name)) {
            std::memcpy(demo->music, name, sizeof(name));
        } else {
            // A refused name clears any earlier music name rather than keeping it.
            std::memset(demo->music, 0, sizeof(demo->music));
            log_printf("Music file name refused: not a file in the demo's folder or below it.");
        }
    }
    // The offset is read only when present; otherwise music_start keeps the 0 set by
    // loader_start_context.
    if (loader_has_attr(section, "offset"))
        demo->music_start = static_cast<uint32_t>(loader_attr_int(section, "offset"));
}

// Step 1 of a step: from a used-up section to the next one with a node.
// Returns false when every section is used up.
bool next_node(DemoLoad* load) {
    load->section = loader_next_node_section(load->section, load->demo);
    if (!load->section) return false;
    load->node = load->section->first_child;
    return true;
}

// The node kinds the readers take, as the log tells them apart.
const char* const kKinds[] = {
    "Layer", "ProceduralTexture", "Model",    "Variable", "Light", "Effect2D", "Bitmap", "Cubemap",
    "Font",  "VTTexture",         "Material", "Genmesh",  "Scene", "Track"};

// The node's kind, or null for a name no reader takes ("Track" is a prefix).
const char* kind_of(const char* name) {
    if (!name) return nullptr;
    for (const char* kind : kKinds) {
        // "Track" is matched on its first five characters, so "Track1" and "Track12" both give
        // "Track".
        const bool track = !std::strcmp(kind, "Track");
        if (track ? !std::strncmp(name, kind, 5) : !std::strcmp(name, kind)) return kind;
    }
    return nullptr;
}

void dispatch(DemoLoad* load, FILE* file, const GlCaps* caps, uint8_t use_glsl, uint8_t keep_pixels,
              uint8_t build_for_renderer) {
    const XmlNode* node = load->node;
    // A node without a name, or a load without a demo, is skipped here, but loader_step still
    // counts it as done.
    if (!node->name || !load->demo) return;
    const char* name = node->name;
    if (!std::strcmp(name, "Layer"))
        loader_read_layer(load);
    else if (!std::strcmp(name, "ProceduralTexture"))
        loader_read_procedural_texture(load);
    else if (!std::strcmp(name, "Model"))
        loader_read_model(load, file, caps);
    else if (!std::strcmp(name, "Variable"))
        loader_read_variable(load);
    else if (!std::strcmp(name, "Light"))
        loader_parse_light(load);
    else if (!std::strcmp(name, "Effect2D"))
        loader_read_effect2d(load, caps);
    else if (!std::strcmp(name, "Bitmap"))
        loader_read_bitmap(load, file, caps, keep_pixels);
    else if (!std::strcmp(name, "Cubemap"))
        loader_read_cubemap(load, file, keep_pixels);
    else if (!std::strcmp(name, "Font"))
        loader_read_font(load);
    else if (!std::strcmp(name, "VTTexture"))
        loader_read_vttexture(load);
    else if (!std::strcmp(name, "Material"))
        loader_parse_material(load, use_glsl, build_for_renderer, caps);
    else if (!std::strcmp(name, "Genmesh"))
        loader_read_genmesh(load);
    else if (!std::strcmp(name, "Scene"))
        loader_parse_scene(node, load->demo);
    else if (!std::strncmp(name, "Track", 5))
        loader_parse_track(node, load->demo);
}

}  // namespace

XmlNode* loader_next_node_section(XmlNode* section, Demo* demo) {
    for (;;) {
        // The search starts from the section after the given one, so the caller's own section is
        // never returned again.
        section = section->next;
        if (!section) return nullptr;
        // A Music section, and then a LoadingScreen section, met in this order are read for their
        // attributes and stepped over; neither is returned for dispatch.
        if (loader_name_is(section, "Music")) {
            if (demo) read_music_section(section, demo);
            section = section->next;
            if (!section) return nullptr;
        }
        if (loader_name_is(section, "LoadingScreen")) {
            if (demo && loader_has_attr(section, "file"))
                loader_copy_name(demo->loading_screen, sizeof(demo->loading_screen), loader_attr(section, "file"));
            section = section->next;
            if (!section) return nullptr;
        }
        // Sections with no children are skipped; the first one with a child is returned.
        if (section->first_child) return section;
    }
}

uint8_t* loader_inflate_entry(const uint8_t* entry, uint32_t size, uint32_t* length) {
    // At least a 4-byte size header plus 2 bytes of stream are needed.
    if (!entry || size < 6) return nullptr;
    uint32_t wanted = read_le32(entry);
    // The claimed size is checked before allocating, so a damaged header cannot ask for more than
    // LOADER_MAX_INFLATED.
    if (wanted > LOADER_MAX_INFLATED) return nullptr;
    // One extra byte holds a terminator, so the inflated text can be parsed as a C string.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(wanted) + 1));
    if (!out) return nullptr;
    int got = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), static_cast<int>(wanted),
                                      reinterpret_cast<const char*>(entry + 4), static_cast<int>(size - 4));
    // The inflated size must equal the header exactly; a failed or short stream is rejected.
    if (got < 0 || static_cast<uint32_t>(got) != wanted) {
        std::free(out);
        return nullptr;
    }
    out[wanted] = 0;
    if (length) *length = wanted;
    return out;
}

uint8_t* loader_inflate_within(const uint8_t* entry, uint32_t size, uint32_t* length, BudgetCharge* held, bool* over) {
    *over = false;
    if (!entry || size < 6) return nullptr;
    uint32_t wanted = read_le32(entry);
    if (wanted > LOADER_MAX_INFLATED) return nullptr;
    // The charge covers the output and its terminator and is taken before inflating, so an entry
    // over the budget is never allocated.
    const uint64_t cost = budget_block_bytes(static_cast<uint64_t>(wanted) + 1);
    BudgetCharge charge = budget_charge(held->budget);
    if (!budget_charge_take(&charge, cost)) {
        *over = true;
        return nullptr;
    }
    uint8_t* out = loader_inflate_entry(entry, size, length);
    if (!out) {
        budget_charge_release(&charge);
        return nullptr;
    }
    // On success the charge moves into the caller's held charge, and the caller releases it after
    // freeing the text; on failure it is released here.
    held->bytes += charge.bytes;
    return out;
}

void loader_log_over_budget(const char* kind, const char* name) {
    if (name && name[0])
        log_printf("%s %s: over the memory budget, loaded empty.", kind, name);
    else
        log_printf("%s: over the memory budget, loaded empty.", kind);
}

bool loader_take_record(Budget* budget, uint64_t record_size, uint64_t more, const char* kind, const char* name,
                        size_t name_size) {
    // The record and the extra bytes are taken as one amount: either both fit or nothing is
    // charged.
    if (budget_take(budget, budget_block_bytes(record_size) + more)) return true;
    char shown[64] = {};
    // The shown name is truncated to the smaller of its field size and 64 bytes.
    if (name && name_size) loader_copy_name(shown, name_size < sizeof shown ? name_size : sizeof shown, name);
    loader_log_over_budget(kind, shown);
    return false;
}

namespace {

// Why a description entry did not inflate.
void say_entry_damage(DemoLoad* load, const char* name, uint32_t claimed, uint32_t size) {
    char* m = load->message;
    const size_t n = sizeof load->message;
    // The checks follow loader_inflate_entry's order, so the message names the first test the
    // entry failed.
    if (size < 6)
        std::snprintf(m, n, "Entry %s is damaged: %u bytes, too short for a compressed entry.", name, size);
    else if (claimed > LOADER_MAX_INFLATED)
        std::snprintf(m, n, "Entry %s is damaged: it claims %u bytes inflated, more than the %u allowed.", name,
                      claimed, static_cast<uint32_t>(LOADER_MAX_INFLATED));
    else
        std::snprintf(m, n, "Entry %s is damaged: it does not inflate to the %u bytes it claims.", name, claimed);
}

}  // namespace

void loader_start_context(DemoLoad* load, XmlNode* root) {
    load->root = root;
    load->node_total = 0;
    load->nodes_done = 0;
    load->section = nullptr;
    load->node = nullptr;
    XmlNode* doc = root ? root->first_child : nullptr;
    // With an empty document or no sections, section stays null and loader_step returns 100 at
    // once.
    if (doc && doc->first_child) {
        int32_t total = 0;
        // Progress counts the children of every section of the document element.
        for (const XmlNode* s = doc->first_child; s; s = s->next) total += loader_child_count(s);
        load->node_total = total;
        load->section = doc->first_child;
        load->node = load->section->first_child;
    }
    // The demo is created even for an empty document, so a missing or failed entry still yields an
    // empty demo.
    load->demo = demo_create();
    Demo* demo = load->demo;
    if (!demo) {
        log_printf("Out of memory for the demo record.");
        load->section = nullptr;
        load->node = nullptr;
        return;
    }
    // The demo shares the load's budget, which readers such as loader_parse_scene charge through
    // demo->budget.
    demo->budget = load->budget;
    std::memset(demo->music, 0, sizeof(demo->music));
    demo->music_start = 0;
    // Defaults are set first; document attributes override them only when present.
    demo->enable_texture_combiners = 1;
    loader_copy_name(demo->title, sizeof(demo->title), "demo");
    if (doc) {
        if (loader_has_attr(doc, "enable_texture_combiners"))
            demo->enable_texture_combiners = static_cast<uint8_t>(loader_attr_int(doc, "enable_texture_combiners"));
        if (loader_has_attr(doc, "title"))
            loader_copy_name(demo->title, sizeof(demo->title), loader_attr(doc, "title"));
    }
}

void loader_open_entry(FILE* file, const char* name, DemoLoad* load) {
    if (!load) return;
    XmlNode* root = nullptr;
    uint32_t size = 0;
    Budget* budget = load->budget;
    DpkFault fault = DPK_ABSENT;
    // A fault is looked up only when a file and a name were given; otherwise it stays DPK_ABSENT,
    // and no message is written.
    uint8_t* entry = file && name ? dpk_read_entry(file, name, &size) : nullptr;
    if (!entry && file && name) fault = dpk_last_fault();
    // An entry that is not there loads nothing, as before; one that is
    // there but cannot be read says why.
    load->message[0] = 0;
    if (!entry && fault != DPK_ABSENT)
        std::snprintf(load->message, sizeof load->message, "Entry %s cannot be read: %s.", name, dpk_fault_text(fault));
    if (entry) {
        // The entry, its text and the tree count while they are held; the
        // tree stays counted with the demo.
        BudgetCharge entry_held = budget_charge(budget), text_held = budget_charge(budget);
        // The compressed entry is charged while it is held; a refusal marks the load as over
        // budget without inflating.
        const bool taken = budget_charge_take(&entry_held, budget_block_bytes(size));
        bool over = !taken;
        uint32_t length = 0;
        uint8_t* text = taken ? loader_inflate_within(entry, size, &length, &text_held, &over) : nullptr;
        // The claimed size is read before the entry is freed, so a damage message can still quote
        // it.
        const uint32_t entry_header = size >= 4 ? read_le32(entry) : 0;
        std::free(entry);
        // The entry is freed and uncharged once it is inflated, so it is never held together with
        // the parse tree.
        budget_charge_release(&entry_held);
        if (text) {
            uint64_t tree = 0;
            // The parser is limited to the room left in the budget and reports the tree's size,
            // which is charged only after the text is released.
            root = xml_parse_within(reinterpret_cast<const char*>(text), budget_room(budget), &tree);
            std::free(text);
            budget_charge_release(&text_held);
            // A parse that fails is reported as over the budget, not as damage.
            if (root)
                budget_take(budget, tree);
            else
                over = true;
        }
        // A missing entry sets no message here; an over-budget entry and a damaged entry each get
        // their own message.
        if (over)
            std::snprintf(load->message, sizeof load->message, "Entry %s: over the memory budget, loaded empty.", name);
        else if (!text)
            say_entry_damage(load, name, entry_header, size);
    }
    loader_start_context(load, root);
}

uint8_t* loader_read_entry(FILE* file, const char* name, uint32_t* size, bool* absent) {
    // absent stays true for a missing argument and for an entry not in the package; it turns false
    // only for an entry that exists but cannot be read.
    if (absent) *absent = true;
    if (!file || !name) return nullptr;
    uint8_t* entry = dpk_read_entry(file, name, size);
    if (entry) return entry;
    const DpkFault fault = dpk_last_fault();
    if (fault == DPK_ABSENT) return nullptr;
    if (absent) *absent = false;
    // Said once for a package, whatever number of nodes name it.
    if (!dpk_last_fault_repeated()) log_printf("Entry %s cannot be read: %s.", name, dpk_fault_text(fault));
    return nullptr;
}

void loader_log_entry_message(DemoLoad* load) {
    if (!load || !load->message[0]) return;
    log_printf("%s", load->message);
    load->message[0] = 0;
}

int32_t loader_step(FILE* file, DemoLoad* load, const GlCaps* caps, uint8_t use_glsl, uint8_t keep_pixels,
                    uint8_t build_for_renderer) {
    // A message left by loader_open_entry is logged on the first step.
    loader_log_entry_message(load);
    // 100 means done: there is no load, no section, or every section is used up.
    if (!load || !load->section) return 100;
    if (!load->node && !next_node(load)) return 100;
    // A null caps is replaced by a zero-initialised set, so readers always get a non-null pointer.
    GlCaps none = {};
    log_set_kind(kind_of(load->node->name));
    dispatch(load, file, caps ? caps : &none, use_glsl, keep_pixels, build_for_renderer);
    log_set_kind(nullptr);
    // Any GL error the reader raised is checked right after it, labelled with the node's name.
    RENDER_GL_CHECK(load->node->name ? load->node->name : "a node");
    load->nodes_done += 1;
    // This moves to the next node of the same section; a null node makes the next step move on
    // through next_node.
    load->node = load->node->next;
    // With no nodes counted, no fraction can be formed, so 99 is reported until the end.
    if (load->node_total <= 0) return 99;
    // With 3 of 4 nodes done this gives 75; the result is capped at 99, so only the finishing call
    // returns 100.
    int32_t progress =
        static_cast<int32_t>(static_cast<float>(load->nodes_done) / static_cast<float>(load->node_total) * 100.0f);
    return progress < 99 ? progress : 99;
}

uint64_t loader_image_cost(const LoadedImage* image) {
    // The cost is width times height times components, multiplied in 64 bits so a large image
    // cannot wrap.
    if (!image || !image->pixels) return 0;
    return budget_block_bytes(static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) *
                              static_cast<uint64_t>(image->components));
}

LoadedImage loader_load_image(FILE* file, const char* name) {
    // Loads the image through loader_load_image_within, with no budget and no over flag to set.
    return loader_load_image_within(file, name, nullptr, nullptr);
}

LoadedImage loader_load_image_within(FILE* file, const char* name, Budget* budget, bool* over) {
    LoadedImage image = {};
    if (over) *over = false;
    if (!name) return image;
    // An image already decoded from this package is taken from the shared store before anything is
    // read.
    if (file && loader_take_shared_image(file, name, budget, &image)) return image;
    uint32_t size = 0;
    // Without a package, the image is read from the ./bitmaps/ folder.
    uint8_t* bytes = file ? loader_read_entry(file, name, &size, nullptr) : loader_read_file("./bitmaps/", name, &size);
    if (!bytes) return image;
    // The decoder takes an int length, so an empty entry or one over INT_MAX is refused.
    if (size == 0 || size > static_cast<uint32_t>(INT_MAX)) {
        std::free(bytes);
        return image;
    }
    // Two charges are used: one for the encoded bytes while they are held, and one for the decode
    // estimate.
    BudgetCharge entry_held = budget_charge(budget), decode_held = budget_charge(budget);
    if (!budget_charge_take(&entry_held, budget_block_bytes(size))) {
        if (over) *over = true;
        std::free(bytes);
        return image;
    }
    int w = 0, h = 0, comp = 0;
    int len = image_prepare(bytes, size);
    if (!len || !image_header(bytes, len, &w, &h, &comp)) {
        log_printf("Image %s cannot be decoded.", name);
        std::free(bytes);
        budget_charge_release(&entry_held);
        return image;
    }
    // The decoder's working buffers come to about twice the image besides
    // the image itself.
    const uint64_t pixel_cost = budget_block_bytes(static_cast<uint64_t>(w) * h * (comp > 0 ? comp : 4));
    // A comp of 0 or less counts as 4. A 256 by 256 image with 3 components estimates 196608 bytes
    // of pixels and twice that for working buffers, all charged before decoding.
    const uint64_t work_cost = 2 * pixel_cost;
    if (!budget_charge_take(&decode_held, pixel_cost + work_cost)) {
        if (over) *over = true;
        std::free(bytes);
        budget_charge_release(&entry_held);
        return image;
    }
    uint8_t* pixels = image_decode(bytes, len, &w, &h, &comp);
    std::free(bytes);
    // The count follows the image as decoded.
    budget_charge_release(&entry_held);
    budget_charge_release(&decode_held);
    if (!pixels) {
        log_printf("Image %s cannot be decoded.", name);
        return image;
    }
    image.width = w;
    image.height = h;
    image.components = comp;
    image.pixels = pixels;
    // The image's real cost is charged only now, after both estimates were released, so the final
    // charge follows the decoder's actual size and comp.
    if (!budget_take(budget, loader_image_cost(&image))) {
        if (over) *over = true;
        std::free(pixels);
        return LoadedImage{};
    }
    // Only images read from a package are kept in the shared store.
    if (file) loader_keep_shared_image(file, name, &image, budget);
    return image;
}

uint8_t* loader_read_file(const char* prefix, const char* name, uint32_t* length) {
    if (length) *length = 0;
    if (!is_folder_name(name)) {
        if (name) log_printf("File name %s refused.", name);
        return nullptr;
    }
    // A null prefix means the name is opened as given.
    if (!prefix) prefix = "";
    size_t plen = std::strlen(prefix), nlen = std::strlen(name);
    char* path = static_cast<char*>(std::malloc(plen + nlen + 1));
    if (!path) return nullptr;
    std::memcpy(path, prefix, plen);
    // Copying nlen + 1 bytes brings the name's terminator along.
    std::memcpy(path + plen, name, nlen + 1);
    // Opened without blocking so a FIFO cannot stall the loader; only a
    // regular file is read.
    FILE* f = sys_open_regular(path);
    std::free(path);
    if (!f) return nullptr;
    uint8_t* data = nullptr;
    long size = -1;
    // The size comes from seeking to the end; a failed seek or ftell leaves it at -1, and nothing
    // is read.
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && size <= FILE_MAX_BYTES && std::fseek(f, 0, SEEK_SET) == 0) {
        // An empty file still gets a one-byte buffer, so a non-null result means success with
        // length 0.
        data = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
        // A short read discards the data, and null is returned.
        if (data && std::fread(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    if (data && length) *length = static_cast<uint32_t>(size);
    return data;
}

void loader_release_pixels(Demo* demo) {
    // Pool positions run from 1 to count; empty positions are skipped.
    for (uint32_t p = 1; demo->layers && p <= demo->layers->count; ++p) {
        Layer* l = pool_item_at<Layer>(p, demo->layers);
        if (!l) continue;
        // Only the pixel copies are freed; the records stay in their pools.
        std::free(l->pixels);
        l->pixels = nullptr;
    }
    for (uint32_t p = 1; demo->procedural_textures && p <= demo->procedural_textures->count; ++p) {
        ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        if (!t) continue;
        std::free(t->pixels);
        t->pixels = nullptr;
    }
}
