// Procedural texture graph: marks the roots, evaluates every node depth first
// along its output links once its inputs are done, and uploads the output
// nodes into their textures (gl/texgen_upload.cpp).
//
// Both walks use explicit stacks. The marking does not descend into a node
// that is already waiting, and the evaluation does not re-enter a node that
// is still on its stack, so output links that form a cycle end.
//
// Repeated offers are cut short without changing any image: a node whose
// inputs are as they were at its last recomputation keeps its image (the
// recomputation would give the same bytes), and the walk of its outputs is
// left out when its last walk changed nothing and nothing in the graph has
// changed since (the walk would take the same steps). Offers and
// recomputations per evaluation are capped as a last bound.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/gen_kernels.h"
#include "content/texgen.h"
#include "database/cosine.h"

enum : uint32_t {
    GRAPH_SLOTS = POOL_CAPACITY + 1,  // slot 0 stands for a node outside the pool
    GRAPH_OFFER_LIMIT = 1u << 22,
    OUTPUT_SIDE = 256,
};

namespace {

struct EvalFrame {
    ProceduralTexture* node;
    uint32_t slot;
    uint32_t next_output;
    uint32_t start_change;  // the change count when the walk began
};

struct MarkFrame {
    ProceduralTexture* node;
    uint32_t next_output;
};

// One evaluation's bookkeeping, by slot.
struct GraphRun {
    HandlePool* nodes;
    HandlePool* layers;
    int32_t n;
    size_t size;
    uint8_t* zeros;    // shared zeroed image for missing inputs, made on demand
    uint8_t* scratch;  // image of a moving operator whose input is its own image
    float* samples;    // a distortion's input as floats
    uint32_t offers;
    uint32_t computes;
    uint32_t compute_limit;
    uint32_t changes;               // recomputations and nodes newly done
    uint32_t version[GRAPH_SLOTS];  // bumped at every recomputation
    uint32_t seen1[GRAPH_SLOTS];    // input versions at the last recomputation
    uint32_t seen2[GRAPH_SLOTS];
    uint32_t walk_start[GRAPH_SLOTS];  // change counts around the last full walk
    uint32_t walk_end[GRAPH_SLOTS];
    uint8_t walked[GRAPH_SLOTS];
    uint8_t computed[GRAPH_SLOTS];
    uint8_t on_stack[GRAPH_SLOTS];
};

GraphRun run;
EvalFrame eval_stack[GRAPH_SLOTS + 1];
MarkFrame mark_stack[GRAPH_SLOTS + 1];

// A slot that names no node (0, negative, past the pool, empty) is missing.
ProceduralTexture* node_of(int64_t slot, const HandlePool* nodes) {
    if (slot <= 0 || slot > POOL_CAPACITY) return nullptr;
    return pool_item<ProceduralTexture>(static_cast<uint32_t>(slot), nodes);
}

// texgen_trunc written as a select of the value, so that whole images
// convert at once: NaN and values out of range give INT32_MIN.
inline int32_t trunc_i32(float v) {
    return static_cast<int32_t>((v >= -2147483648.0f && v < 2147483648.0f) ? v : -2147483648.0f);
}

uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

const uint8_t* zeroed_image() {
    if (!run.zeros) run.zeros = static_cast<uint8_t*>(std::calloc(run.size, 1));
    return run.zeros;
}

const uint8_t* input_image(int32_t slot) {
    const ProceduralTexture* in = node_of(slot, run.nodes);
    if (in && in->pixels) return in->pixels;
    return zeroed_image();
}

const uint8_t* layer_image(int32_t slot) {
    // Layer images are 256 x 256: a larger side cannot read them.
    const Layer* layer = (slot > 0 && run.n <= static_cast<int32_t>(OUTPUT_SIDE))
                             ? pool_item<Layer>(static_cast<uint32_t>(slot), run.layers)
                             : nullptr;
    if (layer && layer->pixels) return layer->pixels;
    return zeroed_image();
}

int64_t wrap(int64_t v, int64_t n) {
    int64_t m = v % n;
    return m < 0 ? m + n : m;
}

// Floor of a finite float as an integer, wrapped into 0..n-1.
int64_t floor_wrapped(float v, int64_t n, int64_t* unwrapped) {
    const float f = std::floor(v);
    int64_t i = 0;
    if (f >= -9.2e18f && f <= 9.2e18f) i = static_cast<int64_t>(f);
    if (unwrapped) *unwrapped = i;
    return wrap(i, n);
}

void op_shift(const ProceduralTexture* x, const uint8_t* a, uint8_t* out) {
    const int64_t n = run.n;
    const int64_t sr = wrap(texgen_trunc(x->params[0]), n);
    const int64_t sc = wrap(texgen_trunc(x->params[1]), n);
    // Each output row is its source row turned left by sc pixels.
    const size_t head = static_cast<size_t>(3 * (n - sc)), tail = static_cast<size_t>(3 * sc);
    for (int64_t r = 0; r < n; ++r) {
        const uint8_t* from = a + 3 * ((r + sr) % n) * n;
        uint8_t* to = out + 3 * r * n;
        std::memcpy(to, from + tail, head);
        std::memcpy(to + head, from, tail);
    }
}

// The coordinate x moved into 0 <= X < n keeping its fraction; a value too
// far out for the single add of n is wrapped in full.
float wrap_coordinate(float v, int32_t n) {
    if (!std::isfinite(v)) v = 0.0f;
    if (v < 0.0f) v = v + static_cast<float>(n);
    int64_t iv = 0;
    const int64_t m = floor_wrapped(v, n, &iv);
    return static_cast<float>(m - iv) + v;
}

// Whether v + k for every k of 0..n-1 lies from -n up to 2n (the sums grow
// with k, so the two ends decide).
bool near_range(float v, int32_t n) {
    const float fn = static_cast<float>(n);
    return v >= -fn && (fn - 1.0f) + v < fn + fn;
}

// Per-row work of the distortion: sample offsets and weights (gen_kernels
// fills them for rows whose positions lie near), the sample fractions of
// the other rows, and the rows' offsets per column.
struct DistortWork {
    GenDistortRow row;
    float fx[GEN_DISTORT_MAX_SIDE], fy[GEN_DISTORT_MAX_SIDE];
    float col_dy[GEN_DISTORT_MAX_SIDE];
};
DistortWork distort_work;

// Output bytes of one row from its four samples and weights, each byte's
// weighted sum converted with the range check.
void distort_samples(const GenDistortRow& d, const float* a, int32_t n, uint8_t* o) {
    for (int32_t c = 0; c < n; ++c, o += 3) {
        const float* tl = a + d.y0[c] + d.x0[c];
        const float* tr = a + d.y0[c] + d.x1[c];
        const float* bl = a + d.y1[c] + d.x0[c];
        const float* br = a + d.y1[c] + d.x1[c];
        const float wtl = d.w[0][c], wtr = d.w[1][c], wbl = d.w[2][c], wbr = d.w[3][c];
        for (int k = 0; k < 3; ++k) {
            const float v = ((tl[k] * wtl + tr[k] * wtr) + bl[k] * wbl) + br[k] * wbr;
            o[k] = static_cast<uint8_t>(static_cast<uint32_t>(trunc_i32(v)));
        }
    }
}

void op_distort(const ProceduralTexture* x, const uint8_t* a, uint8_t* out) {
    // The table of the graphics start-up (gfx_init); none: a black image.
    const float* cosine = cosine_table ? cosine_table + 4096 : nullptr;
    if (!cosine) {
        std::memset(out, 0, run.size);
        return;
    }
    const int32_t n = run.n;
    const float fn = static_cast<float>(n);
    const float ax = fn * x->params[0];
    const float ay = fn * x->params[1];
    const int64_t fr = std::llabs(static_cast<long long>(texgen_trunc(x->params[3])));
    const int64_t fc = std::llabs(static_cast<long long>(texgen_trunc(x->params[2])));
    const float inv_n = 1.0f / fn;
    const float Fr = static_cast<float>(fr) * 4096.0f * inv_n;
    const float Fc = static_cast<float>(fc) * 4096.0f * inv_n;
    // The input's bytes as floats and one float of padding, which the
    // kernel's read of four floats for a pixel's three channels may touch
    // (kept for the rest of the evaluation); rows of more than 1024 pixels
    // take the direct way, pixel by pixel.
    if (!run.samples) run.samples = static_cast<float*>(std::malloc((run.size + 1) * sizeof(float)));
    float* fa = run.samples;
    const bool rows_fit = fa && n <= static_cast<int32_t>(GEN_DISTORT_MAX_SIDE);
    if (rows_fit) {
        for (size_t i = 0; i < run.size; ++i) fa[i] = static_cast<float>(a[i]);
        fa[run.size] = 0.0f;
    }
    DistortWork& w = distort_work;
    GenDistortRow& d = w.row;
    bool cols_near = rows_fit;
    for (int32_t c = 0; rows_fit && c < n; ++c) {
        const int32_t kc = texgen_trunc(Fc * static_cast<float>(c)) % 4096;
        w.col_dy[c] = cosine[kc] * ay;
        // r + dy for every row r lies between dy and n - 1 + dy.
        cols_near = cols_near && near_range(w.col_dy[c], n);
    }
    for (int32_t r = 0; r < n; ++r) {
        const int32_t kr = texgen_trunc(Fr * static_cast<float>(r)) % 4096;
        const float dx = cosine[kr] * ax;
        const float rf = static_cast<float>(r);
        uint8_t* o = out + 3 * static_cast<int64_t>(r) * n;
        if (!rows_fit) {
            for (int32_t c = 0; c < n; ++c, o += 3) {
                const float X = wrap_coordinate(static_cast<float>(c) + dx, n);
                const int32_t kc = texgen_trunc(Fc * static_cast<float>(c)) % 4096;
                const float Y = wrap_coordinate(rf + cosine[kc] * ay, n);
                int64_t cx_raw = 0, cy_raw = 0;
                const int64_t cx = floor_wrapped(X, n, &cx_raw);
                const int64_t cy = floor_wrapped(Y, n, &cy_raw);
                const float fx = X - static_cast<float>(cx_raw);
                const float fy = Y - static_cast<float>(cy_raw);
                float weights[4];
                gen_distort_weights(fx, fy, weights);
                const uint8_t* tl = a + 3 * (cy * n + cx);
                const uint8_t* tr = a + 3 * (cy * n + (cx + 1) % n);
                const uint8_t* bl = a + 3 * (((cy + 1) % n) * n + cx);
                const uint8_t* br = a + 3 * (((cy + 1) % n) * n + (cx + 1) % n);
                for (int k = 0; k < 3; ++k) {
                    const float v = ((static_cast<float>(tl[k]) * weights[0] + static_cast<float>(tr[k]) * weights[1]) +
                                     static_cast<float>(bl[k]) * weights[2]) +
                                    static_cast<float>(br[k]) * weights[3];
                    o[k] = static_cast<uint8_t>(static_cast<uint32_t>(trunc_i32(v)));
                }
            }
            continue;
        }
        // Sample positions: X = wrap(c + dx), Y = wrap(r + dy of the column).
        if (cols_near && near_range(dx, n)) {
            gen_kernels->distort_row(&d, fa, w.col_dy, n, rf, dx, o);
            continue;
        }
        for (int32_t c = 0; c < n; ++c) {
            const float X = wrap_coordinate(static_cast<float>(c) + dx, n);
            const float Y = wrap_coordinate(rf + w.col_dy[c], n);
            int64_t cx_raw = 0, cy_raw = 0;
            const int64_t cx = floor_wrapped(X, n, &cx_raw);
            const int64_t cy = floor_wrapped(Y, n, &cy_raw);
            w.fx[c] = X - static_cast<float>(cx_raw);
            w.fy[c] = Y - static_cast<float>(cy_raw);
            d.x0[c] = static_cast<int32_t>(3 * cx);
            d.x1[c] = static_cast<int32_t>(3 * ((cx + 1) % n));
            d.y0[c] = static_cast<int32_t>(3 * cy * n);
            d.y1[c] = static_cast<int32_t>(3 * ((cy + 1) % n) * n);
        }
        for (int32_t c = 0; c < n; ++c) {
            float weights[4];
            gen_distort_weights(w.fx[c], w.fy[c], weights);
            for (int k = 0; k < 4; ++k) d.w[k][c] = weights[k];
        }
        distort_samples(d, fa, n, o);
    }
}

// The blur's byte for a neighbourhood sum: trunc(sum * 0.111111111) in
// double precision, tabulated for the sums 0 to 9 * 255. The factor is just
// below 1/9, so the byte is (sum - 1) / 9 rounded down (0 for the sum 0),
// which rows compute with a multiply and a shift; the table confirms the
// formula for every sum once, and serves if it did not hold.
uint8_t blur_table[9 * 255 + 1];
bool blur_table_made = false;
bool blur_formula_holds = false;

void make_blur_table() {
    if (blur_table_made) return;
    blur_formula_holds = true;
    for (int32_t sum = 0; sum <= 9 * 255; ++sum) {
        blur_table[sum] = static_cast<uint8_t>(texgen_trunc_double(static_cast<double>(sum) * 0.111111111));
        blur_formula_holds = blur_formula_holds && gen_blur_formula(static_cast<uint16_t>(sum)) == blur_table[sum];
    }
    blur_table_made = true;
}

// The emboss sum of a byte and its eight neighbours, the weights of one
// direction in reading order with the centre 1; the sums are exact.
template <int D>
inline int32_t emboss_sum(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int64_t i, int64_t left,
                          int64_t right) {
    static constexpr int32_t w[4][9] = {
        {-2, -1, 0, -1, 1, 1, 0, 1, 2},
        {0, -1, -2, 1, 1, -1, 2, 1, 0},
        {2, 1, 0, 1, 1, -1, 0, -1, -2},
        {0, 1, 2, -1, 1, 1, -2, -1, 0},
    };
    return w[D - 1][0] * up[left] + w[D - 1][1] * up[i] + w[D - 1][2] * up[right] + w[D - 1][3] * mid[left] +
           w[D - 1][4] * mid[i] + w[D - 1][5] * mid[right] + w[D - 1][6] * down[left] + w[D - 1][7] * down[i] +
           w[D - 1][8] * down[right];
}

inline int32_t blur_sum(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int64_t i, int64_t left,
                        int64_t right) {
    return up[left] + up[i] + up[right] + mid[left] + mid[i] + mid[right] + down[left] + down[i] + down[right];
}

// 3 x 3 neighbourhood with wrap-around: D = 0 for the blur, 1 to 4 for the
// emboss directions. Rows are worked as byte runs: a pixel's left and right
// neighbours sit 3 bytes before and after it, except at the ends of a row.
template <int D>
void neighbourhood_rows(const uint8_t* a, uint8_t* out) {
    const int64_t n = run.n;
    const int64_t row_bytes = 3 * n;
    const bool formula = blur_formula_holds;
    auto sum_at = [](const uint8_t* up, const uint8_t* mid, const uint8_t* down, int64_t i, int64_t left,
                     int64_t right) {
        if constexpr (D == 0)
            return blur_sum(up, mid, down, i, left, right);
        else
            return emboss_sum<D>(up, mid, down, i, left, right);
    };
    auto finish = [](int32_t sum) {
        if constexpr (D == 0)
            return blur_table[sum];
        else
            return clamp_byte(sum);
    };
    for (int64_t r = 0; r < n; ++r) {
        const uint8_t* up = a + ((r + n - 1) % n) * row_bytes;
        const uint8_t* mid = a + r * row_bytes;
        const uint8_t* down = a + ((r + 1) % n) * row_bytes;
        uint8_t* o = out + r * row_bytes;
        for (int64_t k = 0; k < 3; ++k) {
            const int64_t first = k, last = row_bytes - 3 + k;
            const int32_t s0 = sum_at(up, mid, down, first, last, n > 1 ? first + 3 : first);
            const int32_t s1 = sum_at(up, mid, down, last, n > 1 ? last - 3 : last, first);
            o[first] = finish(s0);
            o[last] = finish(s1);
        }
        if (D == 0 && formula) {
            gen_kernels->blur_row(up, mid, down, o, 3, row_bytes - 3);
        } else {
            for (int64_t i = 3; i < row_bytes - 3; ++i) o[i] = finish(sum_at(up, mid, down, i, i - 3, i + 3));
        }
    }
}

void op_neighbourhood(const uint8_t* a, uint8_t* out, int32_t direction) {
    switch (direction) {
        case 0:
            make_blur_table();
            neighbourhood_rows<0>(a, out);
            break;
        case 1: neighbourhood_rows<1>(a, out); break;
        case 2: neighbourhood_rows<2>(a, out); break;
        case 3: neighbourhood_rows<3>(a, out); break;
        default: neighbourhood_rows<4>(a, out); break;
    }
}

// Whether p0 and p1 keep every value of a point operator (at most 255 * 255
// times p0, or 255 * (|p0| + |p1|)) within the 32-bit range.
bool params_near(const float* p) { return std::fabs(p[0]) < 16384.0f && std::fabs(p[1]) < 16384.0f; }

void upload_output(const ProceduralTexture* x) {
    if (run.n != static_cast<int32_t>(OUTPUT_SIDE)) return;  // the texture storage is 256 x 256
    texgen_upload_output(x);
}

// Steps 1 to 4 of a node's evaluation: its image from its inputs.
void compute(ProceduralTexture* x) {
    const size_t size = run.size;
    if (!x->pixels) x->pixels = static_cast<uint8_t*>(std::calloc(size, 1));
    uint8_t* dst = x->pixels;
    if (!dst) return;
    const float* p = x->params;
    const uint8_t type = x->type;
    const bool with_layer = type >= TEXOP_LAYER_ADD && type <= TEXOP_LAYER_MIN;
    const bool with_two = type >= TEXOP_ADD && type <= TEXOP_MIN;
    const bool with_one = (type >= TEXOP_INVERT && type <= TEXOP_EMBOSS) || type == TEXOP_OUTPUT;
    if (!with_layer && !with_two && !with_one) return;  // not an operator: the image stays as it was
    const uint8_t* a = input_image(x->input1);
    const uint8_t* b = with_two ? input_image(x->input2) : nullptr;
    const uint8_t* l = with_layer ? layer_image(x->layer_id) : nullptr;
    if (!a || (with_two && !b) || (with_layer && !l)) return;  // no memory for a zeroed input

    switch (type) {
        case TEXOP_LAYER_ADD:
        case TEXOP_LAYER_MUL:
        case TEXOP_LAYER_MAX:
        case TEXOP_LAYER_MIN:
        case TEXOP_SCALE: gen_kernels->point_operator(type, params_near(p), a, l, p, dst, size); break;
        case TEXOP_INVERT:
            for (size_t i = 0; i < size; ++i) dst[i] = static_cast<uint8_t>(255 - a[i]);
            break;
        case TEXOP_SHIFT:
        case TEXOP_DISTORT:
        case TEXOP_BLUR:
        case TEXOP_EMBOSS: {
            // Straight into the node's image, unless that is the input.
            uint8_t* to = dst;
            if (a == dst) {
                if (!run.scratch) run.scratch = static_cast<uint8_t*>(std::malloc(size));
                to = run.scratch;
                if (!to) return;
            }
            if (type == TEXOP_SHIFT) {
                op_shift(x, a, to);
            } else if (type == TEXOP_DISTORT) {
                op_distort(x, a, to);
            } else if (type == TEXOP_BLUR) {
                op_neighbourhood(a, to, 0);
            } else {
                int32_t d = texgen_trunc(p[0]);
                if (d <= 0) d = 1;
                if (d > 4) d = 4;
                op_neighbourhood(a, to, d);
            }
            if (to != dst) std::memcpy(dst, to, size);
            break;
        }
        case TEXOP_ADD:
        case TEXOP_MUL:
        case TEXOP_MAX:
        case TEXOP_MIN: gen_kernels->point_operator(type, params_near(p), a, b, p, dst, size); break;
        case TEXOP_OUTPUT:
            if (a != dst) std::memcpy(dst, a, size);
            upload_output(x);
            break;
        default: break;
    }
}

uint32_t input_version(int32_t slot) { return node_of(slot, run.nodes) ? run.version[slot] : 0; }

// A node's image, recomputed unless its inputs are as they were at its last
// recomputation; then it is done. True when it was recomputed.
bool evaluate_one(ProceduralTexture* x, uint32_t slot, bool was_done) {
    const uint32_t v1 = input_version(x->input1);
    const uint32_t v2 = input_version(x->input2);
    bool recomputed = false;
    if (slot == 0 || !run.computed[slot] || run.seen1[slot] != v1 || run.seen2[slot] != v2) {
        compute(x);
        ++run.computes;
        ++run.changes;
        recomputed = true;
        if (slot != 0) {
            run.computed[slot] = 1;
            run.seen1[slot] = v1;
            run.seen2[slot] = v2;
            ++run.version[slot];
        }
    }
    if (!was_done) ++run.changes;
    x->node_state = TEXNODE_DONE;
    return recomputed;
}

bool input_done(int32_t slot) {
    const ProceduralTexture* in = node_of(slot, run.nodes);
    return !in || in->node_state == TEXNODE_DONE;
}

// Whether the walk of a node's outputs would take the same steps as its last.
bool walk_unchanged(uint32_t slot) {
    return slot != 0 && run.walked[slot] && run.walk_start[slot] == run.walk_end[slot] &&
           run.walk_end[slot] == run.changes;
}

// Evaluates x, then depth first every output whose inputs are done.
void evaluate_from(ProceduralTexture* x, uint32_t slot) {
    uint32_t depth = 0;
    if (!evaluate_one(x, slot, x->node_state == TEXNODE_DONE) && walk_unchanged(slot)) return;
    eval_stack[depth++] = EvalFrame{x, slot, 0, run.changes};
    run.on_stack[slot] = 1;
    while (depth > 0) {
        EvalFrame& f = eval_stack[depth - 1];
        if (f.next_output >= f.node->output_count) {
            run.on_stack[f.slot] = 0;
            if (f.slot != 0) {
                run.walked[f.slot] = 1;
                run.walk_start[f.slot] = f.start_change;
                run.walk_end[f.slot] = run.changes;
            }
            --depth;
            continue;
        }
        const uint32_t out_slot = f.node->outputs[f.next_output++];
        ProceduralTexture* y = node_of(out_slot, run.nodes);
        if (!y) continue;
        if (run.offers >= GRAPH_OFFER_LIMIT) continue;
        ++run.offers;
        if (!input_done(y->input1) || !input_done(y->input2)) continue;
        if (run.on_stack[out_slot]) continue;  // a cycle of outputs
        if (run.computes >= run.compute_limit) continue;
        const bool was_done = y->node_state == TEXNODE_DONE;
        y->node_state = TEXNODE_READY;
        if (!evaluate_one(y, out_slot, was_done) && walk_unchanged(out_slot)) continue;
        // Each node is on the stack at most once, so it never holds more
        // frames than there are slots.
        run.on_stack[out_slot] = 1;
        eval_stack[depth++] = EvalFrame{y, out_slot, 0, run.changes};
    }
}

void begin_run(HandlePool* nodes, HandlePool* layers, int32_t n) {
    std::free(run.zeros);
    std::free(run.scratch);
    std::free(run.samples);
    std::memset(&run, 0, sizeof run);
    run.nodes = nodes;
    run.layers = layers;
    run.n = n;
    run.size = static_cast<size_t>(n) * static_cast<size_t>(n) * 3;
    run.compute_limit = 4u * (nodes ? nodes->count : 0u) + 64u;
}

void end_run() {
    std::free(run.zeros);
    run.zeros = nullptr;
    std::free(run.scratch);
    run.scratch = nullptr;
    std::free(run.samples);
    run.samples = nullptr;
}

}  // namespace

void texgen_mark_descendants(HandlePool* procedural_textures, ProceduralTexture* node) {
    if (!node) return;
    uint32_t depth = 0;
    mark_stack[depth++] = MarkFrame{node, 0};
    while (depth > 0) {
        MarkFrame& f = mark_stack[depth - 1];
        if (f.next_output >= f.node->output_count) {
            --depth;
            continue;
        }
        ProceduralTexture* y = node_of(f.node->outputs[f.next_output++], procedural_textures);
        if (!y || y->node_state == TEXNODE_WAITING) continue;
        y->node_state = TEXNODE_WAITING;
        // Every push turns one more node waiting, so the stack holds at most
        // one frame per node plus the first.
        if (depth < GRAPH_SLOTS + 1) mark_stack[depth++] = MarkFrame{y, 0};
    }
}

void texgen_evaluate_node(HandlePool* procedural_textures, HandlePool* layers, int32_t side, ProceduralTexture* node) {
    if (!node || side <= 0) return;
    uint32_t slot = 0;
    const uint32_t count = procedural_textures ? procedural_textures->count : 0;
    for (uint32_t p = 1; p <= count; ++p)
        if (pool_at(p, procedural_textures) == node) {
            slot = pool_slot_at(p, procedural_textures);
            break;
        }
    begin_run(procedural_textures, layers, side);
    evaluate_from(node, slot);
    end_run();
}

void texgen_evaluate_graph(HandlePool* procedural_textures, HandlePool* layers, int32_t side) {
    HandlePool* nodes = procedural_textures;
    if (!nodes || side <= 0) return;
    const uint32_t count = nodes->count;
    if (count == 0) return;
    for (uint32_t i = 1; i <= count; ++i) {
        ProceduralTexture* x = pool_item_at<ProceduralTexture>(i, nodes);
        if (!x || x->node_state != TEXNODE_READY) continue;
        for (uint32_t o = 0; o < x->output_count; ++o) {
            ProceduralTexture* y = node_of(x->outputs[o], nodes);
            if (!y) continue;
            y->node_state = TEXNODE_WAITING;
            texgen_mark_descendants(nodes, y);
        }
    }
    begin_run(nodes, layers, side);
    for (bool found = true; found;) {
        found = false;
        for (uint32_t i = 1; i <= count; ++i) {
            ProceduralTexture* x = pool_item_at<ProceduralTexture>(i, nodes);
            if (!x || x->node_state != TEXNODE_READY) continue;
            found = true;
            evaluate_from(x, pool_slot_at(i, nodes));
        }
    }
    end_run();
}
