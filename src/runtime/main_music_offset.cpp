// The music starts when the description says.
#include "runtime/main_steps.h"

uint32_t main_music_offset() { return 0; }
