// Log lines: one formatted message per line, no stamp, no level.
#pragma once

void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* text);  // the three fatal video texts only
