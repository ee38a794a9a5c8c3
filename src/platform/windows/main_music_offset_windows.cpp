// The Windows program starts its music 125 ms after the description says.
#include "runtime/main_steps.h"

uint32_t main_music_offset() { return 125; }
