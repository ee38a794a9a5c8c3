// The VideoCore host calls over X11: the display is the X screen, an element
// is an override-redirect X window that EGL draws into. VT_HOST_FAIL naming
// one of the calls makes that call fail, as a display without the host
// interface would.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bcm_host.h"

namespace {

// Opened by host_x on first need and kept for the rest of the run.
Display* host_display = nullptr;
// Each stays unmapped until the next vc_dispmanx_update_submit_sync.
std::vector<Window> pending_elements;  // added, shown at the next submit

// Matches only the exact call name, e.g. VT_HOST_FAIL=vc_dispmanx_update_start fails just that
// call; the variable is read again on each call.
bool host_fails(const char* call) {
    const char* failing = std::getenv("VT_HOST_FAIL");
    return failing && std::strcmp(failing, call) == 0;
}

// While no X server can be opened this returns null and tries again on the next call; every caller
// then reports failure.
Display* host_x() {
    if (!host_display) host_display = XOpenDisplay(nullptr);
    return host_display;
}

}  // namespace

void bcm_host_init(void) {
    // EGL_DEFAULT_DISPLAY must be the X server the elements live on.
    setenv("EGL_PLATFORM", "x11", 1);
}

// Only display 0 exists; on failure width and height are left untouched.
int32_t graphics_get_display_size(uint16_t display_number, uint32_t* width, uint32_t* height) {
    Display* x = host_x();
    if (host_fails("graphics_get_display_size") || display_number != 0 || !x) return -1;
    int screen = DefaultScreen(x);
    *width = static_cast<uint32_t>(DisplayWidth(x, screen));
    *height = static_cast<uint32_t>(DisplayHeight(x, screen));
    return 0;
}

// No state is kept per display or update, so the handle is always 1; DISPMANX_NO_HANDLE marks
// failure.
DISPMANX_DISPLAY_HANDLE_T vc_dispmanx_display_open(uint32_t device) {
    if (host_fails("vc_dispmanx_display_open") || device != 0 || !host_x()) return DISPMANX_NO_HANDLE;
    return 1;
}

DISPMANX_UPDATE_HANDLE_T vc_dispmanx_update_start(int32_t priority) {
    if (host_fails("vc_dispmanx_update_start") || !host_x()) return DISPMANX_NO_HANDLE;
    return 1;
}

DISPMANX_ELEMENT_HANDLE_T vc_dispmanx_element_add(DISPMANX_UPDATE_HANDLE_T update, DISPMANX_DISPLAY_HANDLE_T display,
                                                  int32_t layer, const VC_RECT_T* dest_rect,
                                                  DISPMANX_RESOURCE_HANDLE_T src, const VC_RECT_T* src_rect,
                                                  DISPMANX_PROTECTION_T protection, VC_DISPMANX_ALPHA_T* alpha,
                                                  DISPMANX_CLAMP_T* clamp, DISPMANX_TRANSFORM_T transform) {
    Display* x = host_x();
    // Only dest_rect shapes the window; layer, source, protection, alpha, clamp and transform play
    // no part.
    if (host_fails("vc_dispmanx_element_add") || update == DISPMANX_NO_HANDLE || display == DISPMANX_NO_HANDLE || !x ||
        !dest_rect || dest_rect->width <= 0 || dest_rect->height <= 0)
        return DISPMANX_NO_HANDLE;
    int screen = DefaultScreen(x);
    XSetWindowAttributes attributes = {};
    // Override-redirect keeps the window manager from moving or decorating it, so it covers
    // exactly dest_rect.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(x, screen);
    Window window =
        XCreateWindow(x, RootWindow(x, screen), dest_rect->x, dest_rect->y, static_cast<unsigned>(dest_rect->width),
                      static_cast<unsigned>(dest_rect->height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(x, window, "VideoCore display");
    // Flushed so the window exists on the server before EGL receives its id.
    XFlush(x);
    pending_elements.push_back(window);
    // The X window id is the element handle, which the X11 egl_native_window passes to EGL.
    return static_cast<DISPMANX_ELEMENT_HANDLE_T>(window);
}

int vc_dispmanx_update_submit_sync(DISPMANX_UPDATE_HANDLE_T update) {
    Display* x = host_x();
    if (host_fails("vc_dispmanx_update_submit_sync") || update == DISPMANX_NO_HANDLE || !x) return -1;
    // Maps and raises every window added since the last submit, then XSync waits for the server,
    // as the synchronous submit would.
    for (Window window : pending_elements) XMapRaised(x, window);
    pending_elements.clear();
    XSync(x, False);
    return 0;
}
