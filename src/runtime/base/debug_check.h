// Checks that only the debug and sanitizer builds make (VT_DEBUG_CHECKS set
// by the build): a failed one says what it checked, where, and stops the
// program. Release builds compile none of it.
#pragma once

#if defined(VT_DEBUG_CHECKS) && VT_DEBUG_CHECKS
constexpr bool vt_debug_checks = true;
#else
constexpr bool vt_debug_checks = false;
#endif

[[noreturn]] void vt_debug_fail(const char* what, const char* file, int line);

#define VT_DEBUG_CHECK(cond, what)                                               \
    do {                                                                         \
        if (vt_debug_checks && !(cond)) vt_debug_fail(what, __FILE__, __LINE__); \
    } while (0)
