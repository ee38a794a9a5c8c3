// Placeholder: replaced when this module lands.
#include "runtime/log.h"

void log_printf(const char* format, ...) {}
void log_error(const char* text) {}
