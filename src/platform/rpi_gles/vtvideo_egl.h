// The EGL flavour of vtvideo: what it adds to the video interface.
#pragma once

// Input through SDL's small full-screen window when SDL video starts on a
// real driver, else through the console keyboard thread. Called before the
// context is made.
void vtvideo_init_input();
// The console keyboard thread: reads standard input until Escape (which
// asks to quit), end of input or a read error.
int vtvideo_getchar_thread(void* data);
