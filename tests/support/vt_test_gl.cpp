// The tests' GL context: the tools' hidden window on the tests' display.
// (A file of its own: only the programs on desktop GL over SDL link it.)
#include <cstring>

#include "runtime/video/video_sdl/vtvideo_sdl.h"
#include "vt_test.h"

bool vt_test_gl_open(VtGl* gl, int width, int height) {
    vt_test_display();
    std::memset(gl, 0, sizeof(*gl));
    VtVideoHidden hidden;
    const int opened = vtvideo_open_hidden_context(&hidden, width, height);
    gl->window = hidden.window;
    gl->context = hidden.context;
    if (opened != 0) return false;
    gl->width = width;
    gl->height = height;
    return true;
}

void vt_test_gl_close(VtGl* gl) {
    VtVideoHidden hidden = {gl->window, gl->context};
    vtvideo_close_hidden(&hidden);
    std::memset(gl, 0, sizeof(*gl));
}
