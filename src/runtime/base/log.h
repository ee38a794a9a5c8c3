// Log lines: one formatted message per line, no stamp, no level.
#pragma once

// Lines of one format are written at most LOG_REPEAT_LIMIT times until
// log_flush_repeats, which writes one "<last one held back> … N more like
// this." line for each format that had more (the end of loading, of the run).
enum { LOG_REPEAT_LIMIT = 20 };

void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_flush_repeats();
void log_error(const char* text);  // the three fatal video texts only
// While muted, lines are dropped, neither written nor counted (the frame
// drawn only to warm the GL driver up says nothing).
void log_mute(bool on);
