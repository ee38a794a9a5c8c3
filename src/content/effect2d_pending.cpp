// Placeholder for the Effect2D generators, which land with their own change.
// Until then an Effect2D image stays as its creator cleared it and no
// refresh changes its texture.
#include "content/effect2d.h"

void effect2d_create_state(uint8_t, uint16_t, uint16_t, uint8_t, void** state_cell) { *state_cell = nullptr; }
void effect2d_free_state(uint8_t, uint16_t, uint16_t, uint8_t, void** state_cell) { *state_cell = nullptr; }
void effect2d_generate(uint8_t, uint16_t, uint16_t, uint8_t, const float*, void**, uint8_t*) {}
void effect2d_update(uint32_t, HandlePool*, const HandlePool*, uint32_t, uint8_t) {}
