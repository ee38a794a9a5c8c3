// Mesa's EGL on X11 takes the X window itself, which the element handle is.
#include "platform/rpi_gles/egl_native_window.h"

EGLNativeWindowType egl_native_window(EGL_DISPMANX_WINDOW_T* window) {
    return static_cast<EGLNativeWindowType>(window->element);
}
