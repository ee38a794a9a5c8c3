// The Variable evaluator: a piecewise curve of up to 16 segments on a time
// axis in centiseconds, with optional loop folding and a one-entry cache.
#include "database/variable.h"

#include <cmath>

#include "runtime/base/numeric.h"

// Folds a time past the loop end back into [begin, end]. An empty loop (or a
// ping-pong span that wraps to zero) holds the time at the loop beginning.
static uint32_t fold_time(uint32_t t, uint8_t loop_type, float loop_begin, float loop_end) {
    // Only repeat and ping-pong fold. Any other loop type passes the time through unchanged.
    if (loop_type != LOOP_REPEAT && loop_type != LOOP_PING_PONG) return t;
    uint32_t b = static_cast<uint32_t>(numeric_float_to_int(loop_begin));
    uint32_t e = static_cast<uint32_t>(numeric_float_to_int(loop_end));
    // Times at or before the loop end are not folded. Example with begin 100 and end 300 (len 200)
    // at t = 450: repeat gives 100 + 350 % 200 = 250. Ping-pong gives m = 350 % 400 = 350, which
    // is past 200, so the result is 100 + 400 - 350 = 150.
    if (t <= e) return t;
    uint32_t len = e - b;
    if (loop_type == LOOP_REPEAT) {
        if (len == 0) return b;
        return b + (t - b) % len;
    }
    uint32_t span = 2u * len;
    if (span == 0) return b;
    uint32_t m = (t - b) % span;
    return m <= len ? b + m : b + span - m;
}

// Reads 12 (x, y) control points from the 24 params, pads them, finds the interval holding t and
// evaluates a cubic through it.
static float spline_value(const float* p, float t) {
    float x[12], y[12];
    for (int k = 0; k < 12; ++k) {
        x[k] = p[2 * k];
        y[k] = p[2 * k + 1];
    }
    // An x not at least 1 past the previous one moves to previous + 1 and takes the previous y.
    // Example: x = 10 then 5 becomes 10 then 11. Interval widths stay at least 1, so the divisions
    // below never divide by zero.
    for (int k = 1; k < 12; ++k) {
        if (x[k] < x[k - 1] + 1.0f) {
            x[k] = x[k - 1] + 1.0f;
            y[k] = y[k - 1];
        }
    }
    // Two flat points before x[0] and two after x[11] give the end intervals neighbours for their
    // slopes. They also make times outside the curve hold y[0] or y[11].
    float px[16], py[16];
    px[0] = -999999.0f;
    py[0] = y[0];
    px[1] = x[0] - 1.0f;
    py[1] = y[0];
    for (int k = 0; k < 12; ++k) {
        px[2 + k] = x[k];
        py[2 + k] = y[k];
    }
    px[14] = x[11] + 999999.0f;
    py[14] = y[11];
    px[15] = 9999999.0f;
    py[15] = y[11];

    // a becomes the first padded index with t <= px[a]. a == 1 means t is before the curve and a
    // == 15 means t is past it. Any a from 2 to 14 interpolates between px[a-1] and px[a], with
    // a-2 and a+1 both in range.
    int a = 15;
    for (int i = 1; i < 15; ++i) {
        if (t <= px[i]) {
            a = i;
            break;
        }
    }
    if (a == 1) return y[0];
    if (a == 15) return y[11];

    float w = px[a] - px[a - 1];
    float p1 = py[a - 1];
    float p2 = py[a];
    // p0 and p3 extend the neighbouring intervals' slopes over this interval's width w. The
    // tangent at each end is then the mean of this chord and the neighbour's slope.
    float p0 = p1 - w * (py[a - 1] - py[a - 2]) / (px[a - 1] - px[a - 2]);
    float p3 = p2 + w * (py[a + 1] - py[a]) / (px[a + 1] - px[a]);
    // u runs from 0 to 1 across the interval. The cubic gives exactly p1 at u = 0 and p2 at u = 1.
    float u = (t - px[a - 1]) / w;
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u * u +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u * u * u);
}

// t is time local to the segment. Params by kind: constant p0; linear p0*t + p1; quadratic
// p0*(t-p1)^2 + p2; sine with amplitude p0, frequency p1, phase p2 and offset p3. Growing sine
// scales its amplitude by t*p0 + p4. Unknown kinds read 1.0.
static float segment_value(uint8_t kind, const float* p, float t) {
    switch (kind) {
        case VAR_CONSTANT: return p[0];
        case VAR_LINEAR: return t * p[0] + p[1];
        case VAR_QUADRATIC: {
            float d = t - p[1];
            return d * d * p[0] + p[2];
        }
        case VAR_SINE: return sinf(t * p[1] - p[2]) * p[0] + p[3];
        case VAR_SPLINE: return spline_value(p, t);
        case VAR_GROWING_SINE: return sinf(t * p[1] - p[2]) * (t * p[0] + p[4]) + p[3];
        default: return 1.0f;
    }
}

// An empty Variable reads 1.0 and leaves the cache alone. The cache is keyed on time alone, so
// edits to segments go unseen while cache_time still matches.
float variable_evaluate(Variable* v, uint32_t time) {
    if (v->segment_count == 0) return 1.0f;
    if (static_cast<uint32_t>(v->cache_time) == time) return v->cache_value;
    v->cache_time = static_cast<int32_t>(time);

    uint32_t t = fold_time(time, v->loop_type, v->loop_begin, v->loop_end);
    // Capped at 16, the size of the segment arrays.
    int count = v->segment_count < 16 ? v->segment_count : 16;
    int i = 0;
    // Subtracts segment lengths until t fits; a t equal to a length stays at that segment's end.
    // Past the last segment, t holds at its length. Example with lengths 100, 50: t = 130 gives
    // segment 1 at 30, and t = 200 gives segment 1 at 50.
    while (t > v->segment_length[i]) {
        if (i + 1 >= count) {
            t = v->segment_length[i];
            break;
        }
        t -= v->segment_length[i];
        ++i;
    }
    float value = segment_value(v->segment_type[i], v->segment_params[i], static_cast<float>(t));
    v->cache_value = value;
    return value;
}

// A slot at or below 0, or one the pool gives no item for, reads 0.0, unlike the 1.0 of an empty
// Variable.
float variable_evaluate_slot(const HandlePool* variables, int32_t slot, uint32_t time) {
    if (slot <= 0) return 0.0f;
    Variable* v = pool_item<Variable>(static_cast<uint32_t>(slot), variables);
    return v ? variable_evaluate(v, time) : 0.0f;
}

float variable_value(AnimValue value, bool dynamic, const HandlePool* variables, uint32_t time) {
    return dynamic ? variable_evaluate_slot(variables, value.slot, time) : value.f;
}
