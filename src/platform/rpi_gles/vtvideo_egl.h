// The EGL flavour of vtvideo: what it adds to the video interface.
// (vtvideo_init_input takes input through SDL's small full-screen window
// when SDL video starts on a driver that sees keys, else through the
// console keyboard thread.)
#pragma once

// The console keyboard thread: reads standard input until Escape (which
// asks to quit), end of input or a read error.
int vtvideo_getchar_thread(void* data);
