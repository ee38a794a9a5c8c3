// The log's inside, shared by its writers.
#pragma once

#include <cstdarg>

// Whether a line of this format (text, as it would be written) is written
// now; false: it is held back and counted for log_flush_repeats.
bool log_admit(const char* format, const char* text);

// Formats one line and hands it to write when log_admit lets it through.
void log_vwrite(const char* format, va_list args, void (*write)(const char* text));
