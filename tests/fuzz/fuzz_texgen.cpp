// The Layer generators and the operator graph over arbitrary parameters and
// links: every float bit pattern, slots that name nothing, cycles, output
// nodes. The graph runs at a side of 8 (output nodes upload nothing at that
// side; the play fuzzer covers the uploads); it must end and stay in bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "content/texgen.h"
#include "database/cosine.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, at;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    float number() {
        // Mostly small values, sometimes any bit pattern.
        const uint8_t kind = byte();
        if (kind < 160) return static_cast<float>(static_cast<int8_t>(byte())) / 8.0f;
        uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    int32_t slot() {
        const uint8_t kind = byte();
        if (kind < 200) return kind % 12;
        return static_cast<int32_t>(word());
    }
};

const uint8_t operators[] = {TEXOP_LAYER_ADD, TEXOP_LAYER_MUL, TEXOP_LAYER_MAX, TEXOP_LAYER_MIN,
                             TEXOP_INVERT,    TEXOP_SCALE,     TEXOP_SHIFT,     TEXOP_DISTORT,
                             TEXOP_BLUR,      TEXOP_EMBOSS,    TEXOP_ADD,       TEXOP_MUL,
                             TEXOP_MAX,       TEXOP_MIN,       TEXOP_OUTPUT,    7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        cosine_build_table();
        texgen_create_blend_tiles();
    }
    Reader in{data, size, 0};
    HandlePool* layers = pool_create(sizeof(Layer));
    HandlePool* nodes = pool_create(sizeof(ProceduralTexture));
    if (!layers || !nodes) abort();

    const int layer_count = in.byte() % 4;
    for (int i = 0; i < layer_count; ++i) {
        Layer* l = pool_item<Layer>(pool_add(layers), layers);
        std::memset(l, 0, sizeof *l);
        l->type = static_cast<int8_t>(in.byte()) % 8;
        for (int p = 0; p < 11; ++p) l->params[p] = in.number();
        l->pixels = static_cast<uint8_t*>(std::calloc(256 * 256 * 3, 1));
        texgen_generate_layer(l, 256);
    }

    const int node_count = 1 + in.byte() % 10;
    for (int i = 0; i < node_count; ++i) {
        ProceduralTexture* t = pool_item<ProceduralTexture>(pool_add(nodes), nodes);
        std::memset(t, 0, sizeof *t);
        t->type = operators[in.byte() % sizeof operators];
        t->layer_id = in.slot();
        t->input1 = in.slot();
        t->input2 = in.slot();
        t->output_count = in.byte() % 6;
        for (int o = 0; o < t->output_count; ++o) t->outputs[o] = static_cast<uint32_t>(in.slot());
        for (int p = 0; p < 4; ++p) t->params[p] = in.number();
        t->node_state = TEXNODE_READY;
    }
    texgen_evaluate_graph(nodes, layers, 8);

    for (uint32_t p = 1; p <= nodes->count; ++p) {
        ProceduralTexture* t = pool_item_at<ProceduralTexture>(p, nodes);
        if (t->node_state == TEXNODE_READY) abort();  // every root ran
        std::free(t->pixels);
    }
    for (uint32_t p = 1; p <= layers->count; ++p) std::free(pool_item_at<Layer>(p, layers)->pixels);
    pool_destroy(nodes);
    pool_destroy(layers);
    return 0;
}
