// What EGL takes as the native window for the display manager's window record.
#pragma once
#include <EGL/egl.h>

#include <bcm_host.h>

EGLNativeWindowType egl_native_window(EGL_DISPMANX_WINDOW_T* window);
