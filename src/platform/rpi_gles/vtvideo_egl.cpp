// vtvideo on EGL and the VideoCore display manager: a full-display OpenGL ES 2
// context, fixed capabilities, input through SDL or the console keyboard,
// the terminal restored at shutdown and on a signal that ends the program;
// the EGL steps themselves are every EGL layer's (runtime/video/video_egl/).
#include <EGL/egl.h>
#include <SDL.h>
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <bcm_host.h>

#include "platform/rpi_gles/egl_native_window.h"
#include "runtime/base/log.h"
#include "runtime/video/video_egl/vt_check.h"
#include "runtime/video/video_egl/vtvideo_egl_common.h"
#include "runtime/video/vtvideo.h"
#include "runtime/video/vtvideo_sdl_common.h"
#include "vtgl.h"
#include "vtvideo_egl.h"

namespace {

struct VtVideoState {
    termios terminal;           // standard input's settings, restored at shutdown
    bool have_terminal;         // standard input is a terminal
    std::atomic<uint8_t> quit;  // set once by the console thread on Escape
    uint32_t display_width;
    uint32_t display_height;
    VtEgl egl;
    EGL_DISPMANX_WINDOW_T native_window;
    SDL_Window* window;  // SDL's window for input
};

VtVideoState state = {};

// The signals that end the program while the console keyboard holds the
// terminal, and what they did before.
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[4];
bool signals_caught = false;

// Standard input's saved settings back, when it is a terminal.
void restore_terminal() {
    if (state.have_terminal) tcsetattr(0, TCSANOW, &state.terminal);
}

// The terminal back, then the signal's own ending (the handler was reset on
// entry; the signal raised here is delivered once the handler returns).
void end_on_signal(int signal_number) {
    restore_terminal();
    raise(signal_number);
}

// Signals that would end the program give the terminal back first; one
// that was ignored stays ignored.
void catch_ending_signals() {
    for (size_t i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i) {
        struct sigaction action = {};
        action.sa_handler = end_on_signal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(ending_signals[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler != SIG_IGN) sigaction(ending_signals[i], &action, nullptr);
    }
    signals_caught = true;
}

void release_ending_signals() {
    if (!signals_caught) return;
    for (size_t i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i)
        sigaction(ending_signals[i], &previous_actions[i], nullptr);
    signals_caught = false;
}

// Non-canonical input for the console thread, set before it starts; the
// saved copy is restored canonical at shutdown.
void start_console_keyboard() {
    if (state.have_terminal) {
        state.terminal.c_lflag |= ICANON;
        catch_ending_signals();
        termios raw = state.terminal;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        tcsetattr(0, TCSANOW, &raw);
        // A start that stops on a failed check gives the terminal back too.
        vt_check_set_cleanup(restore_terminal);
    }
    SDL_Thread* thread = SDL_CreateThread(vtvideo_getchar_thread, "vtvideo_getchar_thread", nullptr);
    if (thread) SDL_DetachThread(thread);
}

}  // namespace

void vtvideo_init_input() {
    state.have_terminal = tcgetattr(0, &state.terminal) == 0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        if (vtvideo_sdl_has_screen()) {
            state.window = SDL_CreateWindow("Vantric Engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 100,
                                            100, SDL_WINDOW_FULLSCREEN);
            if (state.window) {
                SDL_ShowCursor(SDL_DISABLE);
                return;
            }
        } else {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    start_console_keyboard();
}

int vtvideo_getchar_thread(void* data) {
    for (;;) {
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        if (c == 27) {
            state.quit.store(1);
            return 0;
        }
    }
}

int vtvideo_create_opengl_context(VideoSettings* settings, GlCaps* caps) {
    bcm_host_init();
    vtvideo_egl_open_context(&state.egl, EGL_DEFAULT_DISPLAY, __func__);

    int32_t success = graphics_get_display_size(0, &state.display_width, &state.display_height);
    VT_CHECK(success >= 0);

    VC_RECT_T destination = {0, 0, static_cast<int32_t>(state.display_width),
                             static_cast<int32_t>(state.display_height)};
    VC_RECT_T source = {0, 0, static_cast<int32_t>(state.display_width << 16),
                        static_cast<int32_t>(state.display_height << 16)};

    DISPMANX_DISPLAY_HANDLE_T dispman_display = vc_dispmanx_display_open(0);
    DISPMANX_UPDATE_HANDLE_T update = vc_dispmanx_update_start(0);
    VC_DISPMANX_ALPHA_T alpha = {DISPMANX_FLAGS_ALPHA_FIXED_ALL_PIXELS, 255, 0};
    DISPMANX_ELEMENT_HANDLE_T element =
        vc_dispmanx_element_add(update, dispman_display, 0, &destination, 0, &source, DISPMANX_PROTECTION_NONE, &alpha,
                                nullptr, DISPMANX_NO_ROTATE);
    state.native_window.element = element;
    state.native_window.width = static_cast<int>(state.display_width);
    state.native_window.height = static_cast<int>(state.display_height);
    vc_dispmanx_update_submit_sync(update);
    VT_CHECK(glGetError() == 0);

    vtvideo_egl_open_surface(&state.egl, egl_native_window(&state.native_window), __func__);

    settings->width = state.display_width;
    settings->height = state.display_height;
    settings->flags |= VIDEO_GLSL;
    settings->aspect = static_cast<float>(settings->width) / static_cast<float>(settings->height);

    vtvideo_egl_caps(caps);
    return 0;
}

void vtvideo_swap_buffers() { vtvideo_egl_swap(&state.egl); }

// SDL's poll, and when it took no quit, release or expose event, the console
// thread's Escape.
InputEvent vtvideo_poll_input() {
    bool decisive = false;
    InputEvent event = vtvideo_sdl_poll(&decisive);
    if (!decisive && state.quit.load()) event.kind = INPUT_QUIT;
    return event;
}

void vtvideo_shutdown() {
    restore_terminal();
    release_ending_signals();
    vt_check_set_cleanup(nullptr);
    vtvideo_egl_close(&state.egl);
    if (state.window) SDL_DestroyWindow(state.window);
    state.window = nullptr;
    SDL_Quit();
}
