// The main program's view of loading: package discovery, the loading-screen
// and main demo contexts, stepping, finishing and closing.
#include <cstdlib>
#include <cstring>

#include "content/texgen.h"
#include "database/dpk.h"
#include "database/loader/loader_internal.h"
#include "database/loader/loader_util.h"
#include "runtime/base/sys.h"

namespace {

bool is_package_name(const char* name) { return std::strlen(name) >= 5 && sys_name_ends_with(name, "dpk"); }

LoaderState* new_state(uint8_t use_glsl, uint8_t keep_pixels, uint8_t build_for_renderer) {
    LoaderState* state = static_cast<LoaderState*>(std::calloc(1, sizeof(LoaderState)));
    if (!state) return nullptr;
    state->use_glsl = use_glsl;
    state->keep_pixels = keep_pixels;
    state->build_for_renderer = build_for_renderer;
    state->budget = budget_new();
    state->loading.budget = &state->budget;
    state->main_demo.budget = &state->budget;
    return state;
}

// Takes the nodes refused for the budget (done before any evaluation) out
// of the graph: no node lists them among its outputs, so none is evaluated
// and none gets pixels.
void drop_refused_nodes(HandlePool* nodes) {
    for (uint32_t p = 1; nodes && p <= nodes->count; ++p) {
        ProceduralTexture* x = pool_item_at<ProceduralTexture>(p, nodes);
        if (!x) continue;
        uint8_t kept = 0;
        for (uint32_t k = 0; k < x->output_count; ++k) {
            const ProceduralTexture* y = pool_item<ProceduralTexture>(x->outputs[k], nodes);
            if (y && y->node_state == TEXNODE_DONE) continue;
            x->outputs[kept++] = x->outputs[k];
        }
        x->output_count = kept;
    }
}

// The entry names the nodes loader_step loads from the descriptions will
// look up (a pool's worth of each kind, in loading order), into names when
// given; their count.
uint32_t entry_names(XmlNode* const* roots, int count, const char** names) {
    static const char* const kFaces[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};
    uint32_t n = 0;
    for (int r = 0; r < count; ++r) {
        XmlNode* doc = roots[r] ? roots[r]->first_child : nullptr;
        uint32_t bitmaps = 0, models = 0, cubemaps = 0;
        for (XmlNode* s = doc ? doc->first_child : nullptr; s; s = loader_next_node_section(s, nullptr)) {
            for (const XmlNode* node = s->first_child; node; node = node->next) {
                const char* found[6] = {};
                if (loader_name_is(node, "Bitmap") && bitmaps++ < POOL_CAPACITY) {
                    found[0] = loader_attr(node, "filename");
                } else if (loader_name_is(node, "Model") && models++ < POOL_CAPACITY) {
                    found[0] = loader_attr(node, "filename");
                } else if (loader_name_is(node, "Cubemap") && cubemaps++ < POOL_CAPACITY) {
                    for (int i = 0; i < 6; ++i) found[i] = loader_attr(node, kFaces[i]);
                }
                for (const char* name : found) {
                    if (!name) continue;
                    if (names) names[n] = name;
                    ++n;
                }
            }
        }
    }
    return n;
}

// Finds the entries the descriptions name in one reading of the directory,
// whatever its size; without the memory for it, lookups walk.
void index_entry_names(FILE* file, XmlNode* const* roots, int count) {
    const uint32_t n = entry_names(roots, count, nullptr);
    const char** names = static_cast<const char**>(std::malloc((n ? n : 1) * sizeof(const char*)));
    if (!names) return;
    entry_names(roots, count, names);
    dpk_index_names(file, names, n);
    std::free(names);
}

int32_t step(Package* package, DemoLoad LoaderState::*which, const GlCaps* caps) {
    LoaderState* state = package ? package->loader_state : nullptr;
    if (!state) return 100;
    DemoLoad* load = &(state->*which);
    loader_log_entry_message(load);
    if (!load->section) return 100;
    return loader_step(state->file, load, caps, state->use_glsl, state->keep_pixels, state->build_for_renderer);
}

void finish(Package* package, DemoLoad LoaderState::*which) {
    LoaderState* state = package ? package->loader_state : nullptr;
    Demo* demo = state ? (state->*which).demo : nullptr;
    if (!demo) return;
    // The nodes loaded within the budget count for the image each gets.
    uint64_t counted = 0;
    for (uint32_t p = 1; demo->procedural_textures && p <= demo->procedural_textures->count; ++p) {
        const ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, demo->procedural_textures);
        if (t && t->node_state != TEXNODE_DONE) counted += budget_generated_image_bytes();
    }
    drop_refused_nodes(demo->procedural_textures);
    texgen_evaluate_graph(demo->procedural_textures, demo->layers, 256);
    if (state->keep_pixels) return;
    for (uint32_t p = 1; demo->layers && p <= demo->layers->count; ++p) {
        const Layer* l = pool_item_at<Layer>(p, demo->layers);
        if (l && l->pixels) counted += budget_generated_image_bytes();
    }
    loader_release_pixels(demo);
    // The images lay between the textures' storage: given back only once
    // their pages are.
    sys_return_free_memory();
    budget_give(&state->budget, counted);
}

Demo* demo_of(Package* package, DemoLoad LoaderState::*which) {
    LoaderState* state = package ? package->loader_state : nullptr;
    return state ? (state->*which).demo : nullptr;
}

}  // namespace

int32_t loader_open(Package* package, uint8_t use_glsl, uint8_t keep_pixels, uint8_t build_for_renderer) {
    if (!package) return 1;
    package->file_name = nullptr;
    package->loader_state = nullptr;

    char* name = sys_first_name(is_package_name);
    if (!name) return 1;
    int32_t opened = loader_open_file(package, name, use_glsl, keep_pixels, build_for_renderer);
    std::free(name);
    return opened;
}

int32_t loader_open_file(Package* package, const char* path, uint8_t use_glsl, uint8_t keep_pixels,
                         uint8_t build_for_renderer) {
    if (!package) return 1;
    package->file_name = nullptr;
    package->loader_state = nullptr;
    if (!path) return 1;
    const size_t length = std::strlen(path) + 1;
    package->file_name = static_cast<char*>(std::malloc(length));
    if (!package->file_name) return 2;
    std::memcpy(package->file_name, path, length);

    LoaderState* state = new_state(use_glsl, keep_pixels, build_for_renderer);
    package->loader_state = state;
    if (!state) return 2;
    // Only a regular file is taken; the open never waits on a FIFO.
    state->file = sys_open_regular(package->file_name);
    if (!state->file) return 2;
    loader_open_entry(state->file, "loading.xmlz", &state->loading);
    loader_open_entry(state->file, "demo.xmlz", &state->main_demo);
    XmlNode* const roots[2] = {state->loading.root, state->main_demo.root};
    // The entries the nodes name are found before the first step. Their
    // index is bounded by the pools (at most 65,536 names), not counted in
    // the budget: the content never loses its room to it.
    index_entry_names(state->file, roots, 2);
    loader_share_images(state->file, roots, 2);
    return 0;
}

int32_t loader_step_loading_screen(Package* package, const GlCaps* caps) {
    return step(package, &LoaderState::loading, caps);
}

int32_t loader_step_demo(Package* package, const GlCaps* caps) { return step(package, &LoaderState::main_demo, caps); }

void loader_finish_loading_screen(Package* package) { finish(package, &LoaderState::loading); }
void loader_finish_demo(Package* package) { finish(package, &LoaderState::main_demo); }

Demo* loader_loading_screen(Package* package) { return demo_of(package, &LoaderState::loading); }
Demo* loader_demo(Package* package) { return demo_of(package, &LoaderState::main_demo); }

const char* loader_music_file(Package* package) {
    Demo* demo = loader_demo(package);
    return demo ? demo->music : "";
}

uint32_t loader_music_start(Package* package) {
    Demo* demo = loader_demo(package);
    return demo ? demo->music_start : 0;
}

void loader_close(Package* package, const GlCaps* caps) {
    if (!package) return;
    std::free(package->file_name);
    package->file_name = nullptr;
    LoaderState* state = package->loader_state;
    if (!state) return;
    if (state->file) {
        loader_forget_images(state->file);
        dpk_forget(state->file);
        std::fclose(state->file);
    }
    state->file = nullptr;
    DemoLoad* loads[2] = {&state->loading, &state->main_demo};
    for (DemoLoad* load : loads) {
        if (load->demo || load->root) loader_free_demo(load->root, load->demo, caps);
        std::memset(load, 0, sizeof(*load));
    }
    std::free(state);
    package->loader_state = nullptr;
}

int32_t loader_open_xml(Package* package, const char* path, uint8_t use_glsl, uint8_t keep_pixels,
                        uint8_t build_for_renderer) {
    if (!package) return 0;
    package->file_name = nullptr;
    LoaderState* state = new_state(use_glsl, keep_pixels, build_for_renderer);
    package->loader_state = state;
    if (!state) return 0;
    XmlNode* root = path ? xml_load_file(path) : nullptr;
    loader_start_context(&state->main_demo, root);
    std::printf("%d nodes in %s\n", state->main_demo.node_total, path ? path : "(none)");
    return 0;
}
