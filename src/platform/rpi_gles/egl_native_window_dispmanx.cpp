// The Raspberry Pi's EGL takes the address of the window record.
#include "platform/rpi_gles/egl_native_window.h"

EGLNativeWindowType egl_native_window(EGL_DISPMANX_WINDOW_T* window) { return window; }
