// Placeholder: replaced when this module lands.
#include "render/variable.h"

// Each of the three returns 0.0f, a value-initialised float, whatever the variable, slot or time.
float variable_evaluate(Variable* v, uint32_t time) { return {}; }
float variable_evaluate_slot(const HandlePool* variables, int32_t slot, uint32_t time) { return {}; }
float variable_value(AnimValue value, bool dynamic, const HandlePool* variables, uint32_t time) { return {}; }
