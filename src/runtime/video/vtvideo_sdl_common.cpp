// The SDL pieces both video layers share.
#include "runtime/video/vtvideo_sdl_common.h"

#include <cstdlib>

#include "runtime/base/log.h"

namespace {

// Whether the SDL_VIDEODRIVER setting (a comma-separated list) names driver.
bool video_driver_named(const char* driver) {
    // SDL_GetHint reads the hint or the SDL_VIDEODRIVER environment variable; it is null when
    // neither is set, so nothing is named.
    const char* list = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!list) return false;
    size_t length = SDL_strlen(driver);
    // Each comma-separated entry must match in full, with case ignored. In "x11,dummy" the second
    // entry matches dummy, while "dumm" or "dummy2" would not, and an empty entry matches no
    // non-empty name.
    for (const char* p = list; *p;) {
        const char* end = SDL_strchr(p, ',');
        size_t n = end ? static_cast<size_t>(end - p) : SDL_strlen(p);
        if (n == length && SDL_strncasecmp(p, driver, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

}  // namespace

// A null current driver counts as no screen, and any driver but offscreen and dummy counts as one.
bool vtvideo_sdl_has_screen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) return true;
    return video_driver_named(driver);
}

// A failed SDL_Init returns 1 with nothing to shut, while a screenless driver gets the video
// subsystem shut again.
int vtvideo_sdl_start_video() {
    if (SDL_Init(SDL_INIT_VIDEO) == -1) return 1;
    if (vtvideo_sdl_has_screen()) return 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 1;
}

int vtvideo_sdl_open_launcher(VtSdlLauncher* l, int width, int height) {
    SDL_CreateWindowAndRenderer(width, height, 0, &l->window, &l->renderer);
    if (!l->window || !l->renderer) {
        log_printf("Video init failed!");
        return 1;
    }
    l->texture = SDL_CreateTexture(l->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_TARGET, width, height);
    l->pixels_width = width;
    // Zeroed by calloc, so the first show is black; each RGB24 pixel takes 3 bytes.
    l->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 3));
    vtvideo_sdl_show_launcher(l);
    SDL_SetWindowTitle(l->window, "Vantric Engine v1.6");
    // Mouse motion is dropped so it cannot fill the queue that the poll empties one event at a
    // time.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    return 0;
}

void vtvideo_sdl_show_launcher(const VtSdlLauncher* l) {
    // The pitch is pixels_width x 3 bytes, one RGB24 row.
    SDL_UpdateTexture(l->texture, nullptr, l->pixels, l->pixels_width * 3);
    SDL_RenderClear(l->renderer);
    SDL_RenderCopy(l->renderer, l->texture, nullptr, nullptr);
    SDL_RenderPresent(l->renderer);
}

int vtvideo_sdl_present_launcher(const VtSdlLauncher* l) {
    if (!l->renderer || !l->texture || !l->pixels) return 1;
    vtvideo_sdl_show_launcher(l);
    return 0;
}

void vtvideo_sdl_close_launcher_window(VtSdlLauncher* l) {
    if (l->texture) SDL_DestroyTexture(l->texture);
    if (l->renderer) SDL_DestroyRenderer(l->renderer);
    if (l->window) SDL_DestroyWindow(l->window);
    // Nulled so that a later close or free releases nothing twice.
    l->texture = nullptr;
    l->renderer = nullptr;
    l->window = nullptr;
}

void vtvideo_sdl_free_launcher(VtSdlLauncher* l) {
    vtvideo_sdl_close_launcher_window(l);
    std::free(l->pixels);
    l->pixels = nullptr;
    l->pixels_width = 0;
}

void vtvideo_handle_messages() { SDL_PumpEvents(); }

// Consumes at most one event per call. A release takes the mouse position at poll time, not from
// the event, and any other event, or none, falls back to the held state.
InputEvent vtvideo_sdl_poll(bool* decisive) {
    InputEvent event = {INPUT_NONE, 0, 0};
    SDL_Event e;
    bool have = SDL_PollEvent(&e) > 0;
    *decisive = true;
    if (have && e.type == SDL_QUIT) {
        event.kind = INPUT_QUIT;
    } else if (have && e.type == SDL_MOUSEBUTTONUP) {
        event.kind = INPUT_BUTTON_RELEASED;
        SDL_GetMouseState(&event.x, &event.y);
    } else if (have && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        event.kind = INPUT_EXPOSED;
    } else {
        *decisive = false;
        // Escape held reads as a quit before the mouse is looked at.
        if (SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE]) {
            event.kind = INPUT_QUIT;
        } else {
            Uint32 buttons = SDL_GetMouseState(&event.x, &event.y);
            if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) event.kind = INPUT_BUTTON_HELD;
        }
    }
    return event;
}
