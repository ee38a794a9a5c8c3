// The EGL steps every EGL video layer takes, in the order they are taken,
// and the off-screen context of the tools and tests.
#include "runtime/video/video_egl/vtvideo_egl_common.h"

#include <EGL/eglext.h>

#include "runtime/video/video_egl/vt_check.h"
#include "runtime/video/vtvideo.h"
#include "vtgl.h"

namespace {

// Asks for an OpenGL ES 2 context; the window path and the off-screen path both pass it to
// eglCreateContext.
const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

}  // namespace

// Sets the display, config and context that vtvideo_egl_open_surface needs, so it must run first;
// any failed step aborts through VT_CHECK_IN, whose report names caller rather than this function.
void vtvideo_egl_open_context(VtEgl* egl, EGLNativeDisplayType native_display, const char* caller) {
    // Eight bits for each colour channel and alpha, a 16-bit depth buffer, and a window surface
    // whose contents are kept across swaps.
    static const EGLint config_attributes[] = {
        EGL_RED_SIZE,   8, EGL_GREEN_SIZE, 8,  EGL_BLUE_SIZE,    8,
        EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_SWAP_BEHAVIOR_PRESERVED_BIT,
        EGL_NONE};
    VtEgl& state = *egl;  // the name the checks' reports give
    EGLBoolean result;
    EGLint config_count = 0;

    state.display = eglGetDisplay(native_display);
    VT_CHECK_IN(state.display != EGL_NO_DISPLAY, caller);
    // Every EGL step is followed by a check that GL holds no pending error, so an abort points at
    // the step that raised it.
    VT_CHECK_IN(glGetError() == 0, caller);

    result = eglInitialize(state.display, nullptr, nullptr);
    VT_CHECK_IN(EGL_FALSE != result, caller);
    VT_CHECK_IN(glGetError() == 0, caller);

    // Only the first matching config is taken, since the array passed holds one.
    result = eglChooseConfig(state.display, config_attributes, &state.config, 1, &config_count);
    // Some platforms report success with no config at all.
    if (config_count < 1) result = EGL_FALSE;
    VT_CHECK_IN(EGL_FALSE != result, caller);
    VT_CHECK_IN(glGetError() == 0, caller);

    result = eglBindAPI(EGL_OPENGL_ES_API);
    VT_CHECK_IN(EGL_FALSE != result, caller);
    VT_CHECK_IN(glGetError() == 0, caller);

    state.context = eglCreateContext(state.display, state.config, EGL_NO_CONTEXT, kContextAttributes);
    VT_CHECK_IN(state.context != EGL_NO_CONTEXT, caller);
    VT_CHECK_IN(glGetError() == 0, caller);
}

// Uses the display, config and context left by vtvideo_egl_open_context, makes the new window
// surface current, and clears it once to a fixed colour before the first swap.
void vtvideo_egl_open_surface(VtEgl* egl, EGLNativeWindowType window, const char* caller) {
    VtEgl& state = *egl;
    state.surface = eglCreateWindowSurface(state.display, state.config, window, nullptr);
    VT_CHECK_IN(state.surface != EGL_NO_SURFACE, caller);
    VT_CHECK_IN(glGetError() == 0, caller);

    EGLBoolean result = eglMakeCurrent(state.display, state.surface, state.surface, state.context);
    VT_CHECK_IN(EGL_FALSE != result, caller);
    VT_CHECK_IN(glGetError() == 0, caller);

    glClearColor(0.15f, 0.25f, 0.35f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    VT_CHECK_IN(glGetError() == 0, caller);
}

// The result of the swap is not checked.
void vtvideo_egl_swap(const VtEgl* egl) { eglSwapBuffers(egl->display, egl->surface); }

// The surface and context are released from the current thread before they are destroyed.
// Afterwards the fields hold the EGL null values, so a second call finds no display and only
// resets them.
void vtvideo_egl_close(VtEgl* egl) {
    if (egl->display != EGL_NO_DISPLAY) {
        eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (egl->surface != EGL_NO_SURFACE) eglDestroySurface(egl->display, egl->surface);
        if (egl->context != EGL_NO_CONTEXT) eglDestroyContext(egl->display, egl->context);
        eglTerminate(egl->display);
    }
    egl->display = EGL_NO_DISPLAY;
    egl->surface = EGL_NO_SURFACE;
    egl->context = EGL_NO_CONTEXT;
}

// Unlike the window path it returns false instead of aborting, using the surfaceless Mesa platform
// and a width by height pbuffer. On false, whatever was already created stays in egl for
// vtvideo_egl_close to release.
bool vtvideo_egl_open_offscreen(VtEgl* egl, int width, int height, int depth_bits) {
    const EGLint config_attributes[] = {EGL_RED_SIZE,   8,          EGL_GREEN_SIZE,   8,
                                        EGL_BLUE_SIZE,  8,          EGL_ALPHA_SIZE,   8,
                                        EGL_DEPTH_SIZE, depth_bits, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    *egl = VtEgl{EGL_NO_DISPLAY, nullptr, EGL_NO_CONTEXT, EGL_NO_SURFACE};
    // Asked for by name: an EGL 1.4 library links without it.
    const auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay"));
    // Without the lookup there is no way to ask for the surfaceless platform, so the open fails
    // here.
    if (!get_platform_display) return false;
    egl->display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (egl->display == EGL_NO_DISPLAY || !eglInitialize(egl->display, nullptr, nullptr)) return false;
    EGLint count = 0;
    if (!eglChooseConfig(egl->display, config_attributes, &egl->config, 1, &count) || count < 1) return false;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
    egl->context = eglCreateContext(egl->display, egl->config, EGL_NO_CONTEXT, kContextAttributes);
    // Both are created before either is checked, and a failure of either one makes the open fail.
    egl->surface = eglCreatePbufferSurface(egl->display, egl->config, surface_attributes);
    if (egl->context == EGL_NO_CONTEXT || egl->surface == EGL_NO_SURFACE) return false;
    return eglMakeCurrent(egl->display, egl->surface, egl->surface, egl->context) == EGL_TRUE;
}

// The driver is never queried: every caller gets the same fixed values.
void vtvideo_egl_caps(GlCaps* caps) {
    // vbo, pbo, npot, texture units, the two combiner extensions, fbo
    *caps = GlCaps{1, 0, 1, 4, 0, 0, 1};
}
