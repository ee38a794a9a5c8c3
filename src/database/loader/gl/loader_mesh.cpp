// Readers of the Model, Variable, Light, Font and Genmesh nodes.
#include <cstdlib>
#include <cstring>

#include "content/genmesh.h"
#include "content/tunnel.h"
#include "database/loader/loader_internal.h"
#include "database/budget.h"
#include "database/loader/loader_util.h"
#include "vtgl.h"
#include "runtime/base/log.h"

namespace {

// Points the record's arrays into its block. False when the block does not
// hold what its header claims: too short, arrays past its end, or an index
// that reaches past the vertices. Any count of coordinate sets (up to 255)
// is laid out; the first three are used.
bool lay_out_model(Mesh* m, uint8_t* block, uint32_t size) {
    // The header is four bytes: a little-endian 16-bit vertex count, the count of coordinate sets,
    // and a byte that is not read.
    if (size < 4) return false;
    uint64_t n = static_cast<uint64_t>(block[0]) | static_cast<uint64_t>(block[1]) << 8;
    uint64_t g = block[2];
    // A 64-bit sum cannot overflow, even at 65535 vertices and 255 sets. Per vertex there are 12
    // bytes of positions, 8 per coordinate set and 12 of normals. For example, n = 3 and g = 1
    // gives 4 + 32 * 3 = 100 bytes before the indices.
    uint64_t arrays = 4 + (24 + 8 * g) * n;
    if (arrays > size) return false;
    // The rest of the block is 16-bit indices, and an odd last byte is dropped. For example, a
    // 112-byte block with arrays ending at 100 holds 6 indices.
    uint64_t index_count = (size - arrays) / 2;
    const uint8_t* idx = block + arrays;
    // Every index must name a vertex. With n = 0, any index at all fails the block, while an
    // index-free block passes.
    for (uint64_t i = 0; i < index_count; ++i) {
        uint64_t v = static_cast<uint64_t>(idx[2 * i]) | static_cast<uint64_t>(idx[2 * i + 1]) << 8;
        if (v >= n) return false;
    }
    // The mesh now owns the block. free_models frees it through mesh_data.
    m->mesh_data = block;
    m->vertex_count = static_cast<uint16_t>(n);
    m->uv_sets = static_cast<uint8_t>(g);
    m->positions = reinterpret_cast<float*>(block + 4);
    m->uv1 = reinterpret_cast<float*>(block + 4 + 12 * n);
    // The later sets lie after the first set, one 8n-byte stride apart. Sets past the third are
    // skipped over on the way to the normals.
    m->uv2 = g > 1 ? reinterpret_cast<float*>(block + 4 + 20 * n) : nullptr;
    m->uv3 = g > 2 ? reinterpret_cast<float*>(block + 4 + 28 * n) : nullptr;
    // The normals follow all g sets. In the n = 3, g = 1 example they start at 4 + 20 * 3 = 64 and
    // end at 100, where the indices begin.
    m->normals = reinterpret_cast<float*>(block + 4 + (12 + 8 * g) * n);
    m->indices = reinterpret_cast<uint16_t*>(block + arrays);
    m->index_count = static_cast<uint32_t>(index_count);
    m->line_indices = nullptr;
    m->centroid = nullptr;
    return true;
}

// No generator: an empty Genmesh draws nothing.
constexpr uint8_t GENMESH_NONE = 255;
// The most blocks a tunnel's course gives.
constexpr uint64_t kTunnelMaxBlocks = 2760;

// What a Genmesh of the type holds at most: its arrays (the cone's at its
// largest side count, the tunnel's buffer at its longest course), the
// wireframe line list of its indices, and state.
uint64_t genmesh_bytes(uint8_t type) {
    // The grid types share these arrays: two of 12 bytes per cell, two of 8 bytes per cell, a
    // 5046-entry 16-bit index array and its line list.
    const uint64_t cells = GENMESH_GRID_CELLS;
    const uint64_t grid = 2 * budget_block_bytes(12 * cells) + 2 * budget_block_bytes(8 * cells) +
                          budget_block_bytes(2 * 5046) + budget_line_list_bytes(5046);
    const uint64_t tunnel_indices = kTunnelMaxBlocks * TUNNEL_BLOCK_INDICES;
    switch (type) {
        case GENMESH_WATER: return grid + 3 * budget_block_bytes(4 * cells) + budget_block_bytes(sizeof(GenmeshWater));
        case GENMESH_WAVE: return grid + budget_block_bytes(sizeof(GenmeshWave));
        case GENMESH_SPIRAL:
            return 2 * budget_block_bytes(12 * 256) + budget_block_bytes(2 * 765) + budget_line_list_bytes(765);
        // The cone is sized for its most vertices, 65535, so a Genmesh of this type is charged the
        // same whatever its side count.
        case GENMESH_CONE:
            return 2 * budget_block_bytes(12 * 65535) + budget_block_bytes(8 * 65535) + budget_block_bytes(6 * 65534) +
                   budget_line_list_bytes(3 * 65534) + budget_block_bytes(sizeof(GenmeshCone));
        case GENMESH_TUNNEL:
            return budget_block_bytes(sizeof(Tunnel)) +
                   budget_block_bytes(kTunnelMaxBlocks * (24 * TUNNEL_BLOCK_VERTICES + 2 * TUNNEL_BLOCK_INDICES)) +
                   budget_line_list_bytes(tunnel_indices);
        // An unknown type costs nothing; this includes GENMESH_NONE.
        default: return 0;
    }
}

// The new buffer is left bound to target, so callers unbind it when done, as upload_model does at
// its end.
uint32_t make_buffer(GLenum target, uint64_t bytes, const void* data) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    // GL_STATIC_DRAW data is copied into the buffer at this call. The block stays owned by the
    // Mesh.
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return name;
}

void upload_model(Mesh* m, uint32_t size) {
    uint64_t n = m->vertex_count;
    uint64_t g = m->uv_sets;
    m->vbo_positions = make_buffer(GL_ARRAY_BUFFER, 12 * n, m->positions);
    m->vbo_uv1 = make_buffer(GL_ARRAY_BUFFER, 8 * n, m->uv1);
    // Extra coordinate sets get buffers only when present. free_models makes the same uv_sets test
    // before deleting them.
    if (g > 1) m->vbo_uv2 = make_buffer(GL_ARRAY_BUFFER, 8 * n, m->uv2);
    if (g > 2) m->vbo_uv3 = make_buffer(GL_ARRAY_BUFFER, 8 * n, m->uv3);
    m->vbo_normals = make_buffer(GL_ARRAY_BUFFER, 12 * n, m->normals);
    // The index buffer covers the whole tail that lay_out_model measured, including any odd last
    // byte. In the earlier example this is 112 - 100 = 12 bytes.
    m->vbo_indices = make_buffer(GL_ELEMENT_ARRAY_BUFFER, size - (4 + (24 + 8 * g) * n), m->indices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace

void loader_read_model(DemoLoad* load, FILE* file, const GlCaps* caps) {
    const XmlNode* node = load->node;
    // Without caps, no buffer objects are made, and the mesh is drawn from the block.
    uint8_t vbo = caps ? caps->vbo : 0;
    Mesh* m = loader_new_counted<Mesh>(load, load->demo->models, 0, "Model", loader_attr(node, "filename"),
                                       sizeof m->filename, true);
    if (!m) return;
    const char* filename = loader_attr(node, "filename");
    loader_copy_name(m->filename, sizeof(m->filename), filename);
    // A record without a file name stays in the pool with no mesh data.
    if (!filename) {
        log_printf("Model without a file name.");
        return;
    }
    uint32_t entry_size = 0;
    bool absent = true;
    // With a package open, the entry is read from it. Otherwise the file is read from ./models/,
    // and there absent stays true, so any failure is reported as not found.
    uint8_t* entry = file ? loader_read_entry(file, filename, &entry_size, &absent)
                          : loader_read_file("./models/", filename, &entry_size);
    if (!entry) {
        // An entry that is there but cannot be read has said why.
        if (absent) log_printf("Model %s not found.", filename);
        return;
    }
    // Counted: the entry while it is inflated, the block, the buffer
    // objects' copy of it, and the wireframe line list drawing may build
    // from its indices (at most half the block's bytes are indices).
    Budget* budget = load->budget;
    // Two charges are used. The entry's charge is dropped once it has been inflated; the block's
    // charge lasts as long as the mesh.
    BudgetCharge entry_held = budget_charge(budget), block_held = budget_charge(budget);
    const bool taken = budget_charge_take(&entry_held, budget_block_bytes(entry_size));
    bool over = !taken;
    uint32_t size = 0;
    // Inflation is skipped when the entry itself did not fit. loader_inflate_within may also set
    // over, if the inflated block does not fit.
    uint8_t* block = taken ? loader_inflate_within(entry, entry_size, &size, &block_held, &over) : nullptr;
    std::free(entry);
    budget_charge_release(&entry_held);
    // The buffer objects' copy is counted only when they will be made. The line list is sized for
    // up to size / 2 indices.
    const uint64_t extra = (vbo ? size : 0) + budget_line_list_bytes(size / 2);
    if (block && !budget_charge_take(&block_held, extra)) {
        over = true;
        std::free(block);
        block = nullptr;
        budget_charge_release(&block_held);
    }
    // Over-budget is reported apart from damage, and any block has been freed and uncharged on the
    // way here.
    if (over) {
        loader_log_over_budget("Model", filename);
        return;
    }
    // A null block that is not over budget means inflation failed, so it is reported as damage
    // like a bad layout.
    if (!block || !lay_out_model(m, block, size)) {
        budget_charge_release(&block_held);
        std::free(block);
        log_printf("Model %s is damaged.", filename);
        return;
    }
    // The block's charge is kept as long as the mesh holds the block.
    budget_charge_keep(&block_held);
    if (vbo) upload_model(m, size);
}

void loader_read_variable(DemoLoad* load) {
    const XmlNode* node = load->node;
    Variable* v = loader_new_counted<Variable>(load, load->demo->variables, 0, "Variable", nullptr, 0, true);
    if (!v) return;
    // The type and loop fields are read without range checks and truncated to their field widths.
    v->type = static_cast<uint8_t>(loader_attr_int(node, "type"));
    v->loop_type = static_cast<uint8_t>(loader_attr_int(node, "loop_type"));
    v->loop_begin = loader_attr_float(node, "loop_begin");
    v->loop_end = loader_attr_float(node, "loop_end");
    v->segment_count = 0;
    v->cache_time = -1;
    v->cache_value = 0.0f;
    loader_copy_name(v->name, sizeof(v->name), loader_attr(node, "name"));
    // Each child is a segment whatever its name. Children past the sixteenth are ignored.
    for (const XmlNode* seg = node->first_child; seg && v->segment_count < 16; seg = seg->next) {
        uint8_t s = v->segment_count;
        v->segment_type[s] = static_cast<uint8_t>(loader_attr_int(seg, "type"));
        v->segment_length[s] = static_cast<uint32_t>(loader_attr_int(seg, "length"));
        int k = 0;
        // Each segment takes at most 24 parameters, one per child, and the rest are ignored.
        for (const XmlNode* p = seg->first_child; p && k < 24; p = p->next, ++k)
            v->segment_params[s][k] = loader_text_float(p);
        v->segment_count = static_cast<uint8_t>(s + 1);
    }
}

void loader_parse_light(DemoLoad* load) {
    const XmlNode* node = load->node;
    Light* l = loader_new_counted<Light>(load, load->demo->lights, 0, "Light", loader_attr(node, "name"),
                                         sizeof l->name, true);
    if (!l) return;
    l->dynamic_mask = 0;
    loader_copy_name(l->name, sizeof(l->name), loader_attr(node, "name"));
    int found = 0;
    // The node has three groups of three values each. Group g, item k fills values[g * 3 + k]. For
    // example, group 1, item 2 is value 5, and if it is animated it sets bit 5 of dynamic_mask.
    for (int group = 0; group < 3; ++group) {
        const XmlNode* g = loader_child(node, group);
        for (int k = 0; k < 3; ++k) {
            const XmlNode* value = loader_child(g, k);
            if (!value) continue;
            ++found;
            int i = group * 3 + k;
            if (loader_read_anim(value, &l->values[i], load->demo->variables))
                l->dynamic_mask = static_cast<uint16_t>(l->dynamic_mask | 1u << i);
        }
    }
    // A light missing some of its values is still kept, and the shortfall is only logged.
    if (found < 9) log_printf("Light %s has %d of its 9 values.", l->name, found);
}

void loader_read_font(DemoLoad* load) {
    const XmlNode* node = load->node;
    Demo* demo = load->demo;
    Font* f = loader_new_counted<Font>(load, demo->fonts, 0, "Font", loader_attr(node, "name"), sizeof f->name, true);
    if (!f) return;
    loader_copy_name(f->name, sizeof(f->name), loader_attr(node, "name"));
    int i = 0;
    // Each child is one glyph, up to FONT_GLYPHS. Every model, material and bitmap a glyph names
    // is counted as referenced.
    for (const XmlNode* glyph = node->first_child; glyph && i < FONT_GLYPHS; glyph = glyph->next, ++i) {
        f->model[i] = static_cast<uint16_t>(loader_attr_int(glyph, "model"));
        loader_count_ref(demo->models, f->model[i]);
        f->material[i] = static_cast<uint16_t>(loader_attr_int(glyph, "material"));
        loader_count_ref(demo->materials, f->material[i]);
        f->bitmap[i] = loader_attr_int(glyph, "bitmap");
        loader_count_ref(demo->bitmaps, f->bitmap[i]);
        f->offset[i] = loader_attr_float(glyph, "offset");
        f->width[i] = loader_attr_float(glyph, "width");
    }
    // A short font keeps its glyphs; the slots after the last one read are not written.
    if (i < FONT_GLYPHS) log_printf("Font %s has %d of its %d glyphs.", f->name, i, FONT_GLYPHS);
}

void loader_read_genmesh(DemoLoad* load) {
    const XmlNode* node = load->node;
    Demo* demo = load->demo;
    Genmesh* gm = loader_new_counted<Genmesh>(load, demo->genmeshes, 0, "Genmesh", loader_attr(node, "name"),
                                              sizeof gm->name, true);
    if (!gm) return;
    loader_copy_name(gm->name, sizeof(gm->name), loader_attr(node, "name"));
    gm->type = static_cast<uint8_t>(loader_attr_int(node, "type"));
    // Parameters that no child supplies read 0.
    std::memset(gm->params, 0, sizeof(gm->params));
    gm->state_cell = nullptr;
    // The generator's largest size is charged before its state is made. A Genmesh that does not
    // fit becomes GENMESH_NONE and draws nothing.
    if (!budget_take(load->budget, genmesh_bytes(gm->type))) {
        gm->type = GENMESH_NONE;
        loader_log_over_budget("Genmesh", gm->name);
        return;
    }
    genmesh_create(gm->type, &gm->state_cell, &gm->mesh);
    int k = 0;
    // Only the leading "p" children are read, at most 32. Reading stops at the first child with
    // another name, and each value is counted as a Variable reference.
    for (const XmlNode* p = node->first_child; p && k < 32 && loader_name_is(p, "p"); p = p->next, ++k) {
        gm->params[k] = static_cast<uint16_t>(loader_text_int(p));
        loader_count_ref(demo->variables, gm->params[k]);
    }
}
