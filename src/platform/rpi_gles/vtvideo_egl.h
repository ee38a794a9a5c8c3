// The EGL flavour of vtvideo: what it adds to the video interface.
// (vtvideo_init_input takes input through SDL's small full-screen window
// when SDL video starts on a driver that sees keys, else through the
// console keyboard thread.)
#pragma once

struct GlCaps;

// The console keyboard thread: reads standard input until Escape (which
// asks to quit), end of input or a read error.
int vtvideo_getchar_thread(void* data);
// The capabilities of every Raspberry Pi: buffer objects, framebuffer
// objects, non-power-of-two textures, 4 units, no pixel buffers or combiners.
void vtvideo_egl_caps(GlCaps* caps);
