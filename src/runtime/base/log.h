// Log lines: one formatted message per line, no stamp, no level.
#pragma once

// Lines of one format about one kind of node are written at most
// LOG_REPEAT_LIMIT times until log_flush_repeats, and all lines together at
// most LOG_PERIOD_BYTES (two bytes counted for each line's end); then
// log_flush_repeats writes one "<last one held back> … N more like this."
// line for each format and kind that had more (the end of loading, of the
// run); "… N more like this (KIND nodes)." when that line does not name its
// kind.
enum { LOG_REPEAT_LIMIT = 20, LOG_PERIOD_BYTES = 32 << 10 };

void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_flush_repeats();
// The kind of node the lines that follow are about ("Light"; a text that
// lasts as long as the program, told apart by its address), or null.
void log_set_kind(const char* kind);
void log_error(const char* text);  // the three fatal video texts only
// While muted, lines are dropped, neither written nor counted (the frame
// drawn only to warm the GL driver up says nothing).
void log_mute(bool on);
