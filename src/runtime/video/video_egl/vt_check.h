// Checks that hold in every build, NDEBUG or not: a failed one prints the
// assertion report (program, file, line, function, expression) and aborts.
#pragma once

// Called once before the report of a failed check (null: nothing).
void vt_check_set_cleanup(void (*cleanup)());

[[noreturn]] void vt_check_failed(const char* expression, const char* file, unsigned line, const char* function);

#define VT_CHECK(expression) \
    ((expression) ? static_cast<void>(0) : vt_check_failed(#expression, __FILE__, __LINE__, __func__))
// The same, the report naming function (the caller that a shared step runs for).
#define VT_CHECK_IN(expression, function) \
    ((expression) ? static_cast<void>(0) : vt_check_failed(#expression, __FILE__, __LINE__, function))
