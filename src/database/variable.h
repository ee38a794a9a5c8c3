// The Variable evaluator: piecewise curves of up to 16 segments in time.
#pragma once
#include <cstdint>
#include "database/records.h"

enum : uint8_t {
    VAR_CONSTANT = 0,
    VAR_LINEAR = 1,
    VAR_QUADRATIC = 2,
    VAR_SINE = 3,
    VAR_SPLINE = 4,
    VAR_GROWING_SINE = 5,
};

enum : uint8_t { LOOP_NONE = 0, LOOP_REPEAT = 1, LOOP_PING_PONG = 2 };

float variable_evaluate(Variable* v, uint32_t time);

// A slot that names no Variable reads 0.0.
float variable_evaluate_slot(const HandlePool* variables, int32_t slot, uint32_t time);
// An animated value: the float itself, or its Variable's value when dynamic.
float variable_value(AnimValue value, bool dynamic, const HandlePool* variables, uint32_t time);
