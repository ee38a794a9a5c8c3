// The log's inside, shared by its writers.
#pragma once

// Whether a line of this format (text, as it would be written) is written
// now; false: it is held back and counted for log_flush_repeats.
bool log_admit(const char* format, const char* text);
