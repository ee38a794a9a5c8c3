// Graph operators: one node of each operator evaluated over two input images
// and a Layer image of 256 x 256, as texgen_evaluate_graph runs it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "content/texgen.h"
#include "database/pool.h"

namespace {

// N is the side of every image, and SIZE is the bytes in one RGB image of that side: 256 * 256 * 3
// = 196,608.
const int N = 256;
const size_t SIZE = static_cast<size_t>(N) * N * 3;

// One benchmark case: the suffix after "graph/" in its name, the operator type set on the node,
// and the parameters copied in order into the node's params.
struct OpCase {
    const char* name;
    uint8_t type;
    std::vector<float> params;
};

// The vector is a function-local static, so each case keeps one address for the whole run;
// registration passes &c to run_op and to the lambdas, and those run long after registration
// returns.
const std::vector<OpCase>& op_cases() {
    static const std::vector<OpCase> cases = {
        {"layer_add", TEXOP_LAYER_ADD, {0.7f, 0.6f}},
        {"layer_mul", TEXOP_LAYER_MUL, {0.01f}},
        {"layer_max", TEXOP_LAYER_MAX, {0.9f, 1.1f}},
        {"layer_min", TEXOP_LAYER_MIN, {1.2f, 0.8f}},
        {"invert", TEXOP_INVERT, {}},
        {"scale", TEXOP_SCALE, {1.3f}},
        {"scale/negative", TEXOP_SCALE, {-0.5f}},
        {"shift", TEXOP_SHIFT, {37.0f, -20.0f}},
        {"distort", TEXOP_DISTORT, {0.05f, 0.03f, 3.0f, 2.0f}},
        {"distort/still", TEXOP_DISTORT, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"blur", TEXOP_BLUR, {}},
        {"emboss/1", TEXOP_EMBOSS, {1.0f}},
        {"emboss/2", TEXOP_EMBOSS, {2.0f}},
        {"emboss/3", TEXOP_EMBOSS, {3.0f}},
        {"emboss/4", TEXOP_EMBOSS, {4.0f}},
        {"add", TEXOP_ADD, {0.6f, 0.5f}},
        {"mul", TEXOP_MUL, {0.004f}},
        {"max", TEXOP_MAX, {0.8f, 1.2f}},
        {"min", TEXOP_MIN, {1.1f, 0.9f}},
    };
    return cases;
}

// An input image made by a Layer generator.
std::vector<uint8_t> layer_image(int32_t type, std::vector<float> params) {
    // The Layer is zeroed, so any parameter not listed stays 0; its pixels point into px, which is
    // returned once texgen_generate_layer has filled it.
    std::vector<uint8_t> px(SIZE, 0);
    Layer layer;
    std::memset(&layer, 0, sizeof layer);
    layer.type = type;
    for (size_t i = 0; i < params.size(); ++i) layer.params[i] = params[i];
    layer.pixels = px.data();
    texgen_generate_layer(&layer, N);
    return px;
}

// Pool slots 1 and 2 hold the inputs (nodes of no operator, which keep their
// images), slot 3 the operator; Layer slot 1 the Layer image.
struct OpGraph {
    // The pools are created before the constructor body runs, so the first three pool_add calls
    // give the slots 1, 2 and 3 that the struct comment names.
    HandlePool* nodes = pool_create(sizeof(ProceduralTexture));
    HandlePool* layers = pool_create(sizeof(Layer));
    ProceduralTexture* in1;
    ProceduralTexture* in2;
    ProceduralTexture* op;

    explicit OpGraph(const OpCase& c) {
        // The order matters: in1 must be added first and in2 second, because op->input1 and
        // op->input2 name slots 1 and 2 by number.
        in1 = add_node(layer_image(LAYER_NOISE, {1.0f, 0.9f, 0.8f, 3.0f}));
        in2 = add_node(layer_image(LAYER_RADIAL, {0.2f, 0.8f, 0.4f, 0.9f, 0.1f, 0.5f, 1.5f, 30.0f}));
        op = pool_item<ProceduralTexture>(pool_add(nodes), nodes);
        op->type = c.type;
        for (size_t i = 0; i < c.params.size(); ++i) op->params[i] = c.params[i];
        op->input1 = 1;
        op->input2 = 2;
        // The id 1 is the first item that pool_add(layers) gives just below.
        op->layer_id = 1;
        Layer* l = pool_item<Layer>(pool_add(layers), layers);
        std::vector<uint8_t> cells = layer_image(LAYER_CELLS, {1.0f, 0.7f, 0.9f, 4.0f, 5.0f, 0.5f});
        // The image is copied into a malloc'd block because the vector cells is destroyed when the
        // constructor ends; the destructor frees this block.
        l->pixels = static_cast<uint8_t*>(std::malloc(SIZE));
        std::memcpy(l->pixels, cells.data(), SIZE);
    }
    ProceduralTexture* add_node(const std::vector<uint8_t>& image) {
        ProceduralTexture* x = pool_item<ProceduralTexture>(pool_add(nodes), nodes);
        // A node of type 0 has no operator and keeps its image; each input gets its own malloc'd
        // copy, which ~OpGraph frees.
        x->type = 0;
        x->pixels = static_cast<uint8_t*>(std::malloc(SIZE));
        std::memcpy(x->pixels, image.data(), SIZE);
        return x;
    }
    void evaluate() {
        // All three nodes are reset before each evaluation, so the timed calls start from the same
        // state as the checked first call.
        in1->node_state = in2->node_state = op->node_state = TEXNODE_READY;
        texgen_evaluate_graph(nodes, layers, N);
    }
    ~OpGraph() {
        // op->pixels is the image that the evaluation made; the buffers are freed before
        // pool_destroy, which would otherwise take away the only pointers to them.
        for (ProceduralTexture* x : {in1, in2, op}) std::free(x->pixels);
        std::free(pool_item<Layer>(1, layers)->pixels);
        pool_destroy(nodes);
        pool_destroy(layers);
    }
};

// Evaluates once and checks the operator's output checksum; only when it matches does it time
// repeated evaluations of the same graph.
void run_op(benchmark::State& state, const OpCase* c) {
    OpGraph g(*c);
    g.evaluate();
    if (!g.op->pixels) {
        state.SkipWithError("the operator made no image");
        return;
    }
    if (!bench_check(state, std::string("graph/") + c->name, bench_hash(g.op->pixels, SIZE))) return;
    // The reference loop is timed before and after the timed loop, and the smaller of the two is
    // kept, so load on the machine during one of them does not raise it.
    const double reference = bench_reference_ms(N);
    for (auto _ : state) {
        g.evaluate();
        benchmark::DoNotOptimize(g.op->pixels);
        benchmark::ClobberMemory();
    }
    bench_set_reference(state, std::min(reference, bench_reference_ms(N)));
    // Each evaluation counts N * N = 65,536 pixels.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * N * N);
}

}  // namespace

void bench_register_graph() {
    for (const OpCase& c : op_cases()) {
        const std::string name = std::string("graph/") + c.name;
        // The operators whose loops gen_kernels holds.
        const bool kernel = c.type == TEXOP_DISTORT || c.type == TEXOP_BLUR || c.type == TEXOP_SCALE ||
                            (c.type >= TEXOP_LAYER_ADD && c.type <= TEXOP_LAYER_MIN) ||
                            (c.type >= TEXOP_ADD && c.type <= TEXOP_MIN);
        // The range tests rely on TEXOP_LAYER_ADD..TEXOP_LAYER_MIN and TEXOP_ADD..TEXOP_MIN being
        // contiguous values. Dispatched cases also get a "/baseline" copy that runs with
        // gen_kernels_baseline, and only the distort goal carries a reason that is printed when it
        // is missed.
        if (kernel)
            bench_register_dispatched(name, [&c](benchmark::State& state) { run_op(state, &c); });
        else
            benchmark::RegisterBenchmark(name.c_str(), run_op, &c)->Unit(benchmark::kMicrosecond);
        // 0.3 ms where the reference took 0.31
        bench_goal(name, 1.0,
                   c.type == TEXOP_DISTORT
                       ? "per pixel 4 square roots and a division (vectorised) and 4 reads of a sample's three "
                         "channels at once, in the fixed order of the sums"
                       : nullptr);
    }
}
