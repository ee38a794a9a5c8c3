// The settings window: compiled-in artwork decoded at start-up, composed on
// the CPU into the video layer's RGB buffer and driven by polled input.
#include "runtime/launcher/launcher_internal.h"

#include <stb_image.h>

#include <cstring>

#include "runtime/launcher/launcher_art.h"
#include "runtime/base/log.h"
#include "runtime/base/profile.h"

namespace {

// The target and the composed background are both 460 x 384 RGB, three bytes per pixel, so one row
// is 1380 bytes.
constexpr int kWidth = 460;
constexpr int kHeight = 384;
constexpr int kStride = kWidth * 3;

// Each entry's row, in pixels below the list's y. The list's frame is drawn at y + offsets[value],
// and a pointer picks the last entry whose offset it lies below.
const uint16_t resolution_offsets[12] = {0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338};
const uint16_t aspect_offsets[4] = {0, 30, 61, 92};
const uint16_t renderer_offsets[2] = {0, 31};

struct LauncherMode {
    uint32_t width, height;
};

// Entry 0 is the desktop size, left open here.
const LauncherMode resolution_modes[12] = {
    {0, 0},      {640, 480},  {800, 600},   {1024, 768},  {1280, 720},  {1280, 1024},
    {1440, 900}, {1600, 900}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160},
};

// One global instance holds the window. While target is null, events return 0 and nothing is
// drawn.
struct LauncherState {
    uint8_t* target;      // the video layer's buffer, not owned
    uint8_t* background;  // composed RGB, owned
    LauncherWidget resolution;
    LauncherWidget aspect;
    LauncherWidget renderer;
    LauncherWidget fullscreen;  // the four switches share one tick image
    LauncherWidget antialias;
    LauncherWidget music;
    LauncherWidget vbo;
    LauncherWidget start;
    uint32_t press_latch;  // 1 from the first held event of a press until its release
};

LauncherState state;

// Decodes one image at its own channel count and checks it against the size
// and channel count the window is laid out for.
uint8_t* launcher_decode(const LauncherImage& image, const char* name, int width, int height, int channels) {
    // stb_image takes the size as an int, so larger data is not decoded. Passing 0 channels keeps
    // the file's own count, which is then compared against the expected one.
    int w = 0, h = 0, n = 0;
    uint8_t* pixels = nullptr;
    if (image.data && image.size > 0 && image.size <= 0x7fffffffu)
        pixels = stbi_load_from_memory(image.data, static_cast<int>(image.size), &w, &h, &n, 0);
    if (!pixels) {
        log_printf("Settings window: cannot decode the %s image.", name);
        return nullptr;
    }
    // For example, an RGB PNG where a grey one is expected is freed and refused.
    if (w != width || h != height || n != channels) {
        log_printf("Settings window: the %s image is %dx%d with %d channels, not %dx%d with %d.", name, w, h, n, width,
                   height, channels);
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

void launcher_place(LauncherWidget* widget, uint8_t* pixels, int x, int y, int width, int height, uint8_t value,
                    uint8_t count, const uint16_t* offsets) {
    widget->pixels = pixels;
    widget->x = static_cast<uint16_t>(x);
    widget->y = static_cast<uint16_t>(y);
    widget->width = width;
    widget->height = height;
    widget->value = value;
    widget->count = count;
    widget->entry_offsets = offsets;
}

bool launcher_in_area(const LauncherWidget& widget, int x, int y) {
    // Both edges are inclusive: a tick at x 282 with width 15 covers columns 282 to 297.
    return x >= widget.x && x <= widget.x + widget.width && y >= widget.y && y <= widget.y + widget.height;
}

// The entry of a list under the pointer, or -1 (outside, or on its top row).
int launcher_list_entry(const LauncherWidget& list, int x, int y) {
    // The switches and start have a count of 0, so they never act as lists.
    if (list.count == 0) return -1;
    // A list's area runs from its y down to its last entry's offset plus the frame height: for
    // resolution, 8 to 8 + 338 + 29 = 375.
    if (x < list.x || x > list.x + list.width || y < list.y ||
        y > list.y + list.entry_offsets[list.count - 1] + list.height)
        return -1;
    int entry = -1;
    // Example for resolution (y 8): a pointer at y 40 passes 8 + 26 = 34 but not 8 + 57 = 65,
    // giving entry 1, 640 x 480. At y 8 itself no offset is passed, so the result is -1.
    for (int i = 0; i < list.count; i++)
        if (y > list.y + list.entry_offsets[i]) entry = i;
    return entry;
}

int launcher_pick_lists(int x, int y) {
    LauncherWidget* lists[3] = {&state.resolution, &state.aspect, &state.renderer};
    for (LauncherWidget* list : lists) {
        int entry = launcher_list_entry(*list, x, y);
        if (entry < 0) continue;
        // Picking the entry already chosen needs no redraw.
        if (entry == list->value) return LAUNCHER_IDLE;
        list->value = static_cast<uint8_t>(entry);
        launcher_redraw();
        return LAUNCHER_PRESENT;
    }
    return LAUNCHER_IDLE;
}

int launcher_unlight(int x, int y) {
    // When the pointer is held off start while start is lit, this event only drops the highlight;
    // the lists are tried on the next held event.
    if (state.start.value) {
        state.start.value = 0;
        launcher_redraw();
        return LAUNCHER_PRESENT;
    }
    return launcher_pick_lists(x, y);
}

int launcher_held(int x, int y) {
    bool in_start = launcher_in_area(state.start, x, y);
    // Only the first held event of a press toggles a switch or lights start, so holding the button
    // does not flip a switch again on every event.
    if (!state.press_latch) {
        state.press_latch = 1;
        LauncherWidget* switches[4] = {&state.fullscreen, &state.antialias, &state.music, &state.vbo};
        for (LauncherWidget* widget : switches) {
            if (launcher_in_area(*widget, x, y)) {
                widget->value = widget->value ? 0 : 1;
                launcher_redraw();
                return LAUNCHER_PRESENT;
            }
        }
        if (in_start && !state.start.value) {
            state.start.value = 1;
            launcher_redraw();
            return LAUNCHER_PRESENT;
        }
    }
    // Inside start the highlight stays lit. Outside it, launcher_unlight drops the highlight, so a
    // press dragged off start is not a start at release.
    if (in_start) return launcher_pick_lists(x, y);
    return launcher_unlight(x, y);
}

void launcher_release_images() {
    // The tick image is freed once, through fullscreen. Release runs at every init, so the images
    // of an earlier init are freed before new ones are decoded.
    stbi_image_free(state.background);
    stbi_image_free(state.resolution.pixels);
    stbi_image_free(state.aspect.pixels);
    stbi_image_free(state.renderer.pixels);
    stbi_image_free(state.fullscreen.pixels);  // shared by all four switches
    stbi_image_free(state.start.pixels);
    state.background = nullptr;
    // The pointers are cleared so that drawing skips the widgets and a later release does not free
    // the images again.
    LauncherWidget* widgets[8] = {&state.resolution, &state.aspect, &state.renderer, &state.fullscreen,
                                  &state.antialias,  &state.music,  &state.vbo,      &state.start};
    for (LauncherWidget* widget : widgets) widget->pixels = nullptr;
}

}  // namespace

int launcher_width() { return kWidth; }
int launcher_height() { return kHeight; }

int launcher_init(uint8_t* target) { return launcher_init_art(target, &launcher_art); }

int launcher_init_art(uint8_t* target, const LauncherArt* art) {
    launcher_release_images();
    // Resetting clears target, so after a failed decode below, launcher_handle_event returns 0.
    state = LauncherState{};

    uint8_t* background = launcher_decode(art->background, "background", kWidth, kHeight, 3);
    uint8_t* shade = launcher_decode(art->shade, "shade", kWidth, kHeight, 1);
    uint8_t* labels = launcher_decode(art->labels, "labels", kWidth, kHeight, 1);
    uint8_t* resolution = launcher_decode(art->resolution_frame, "resolution frame", 161, 29, 1);
    uint8_t* aspect = launcher_decode(art->aspect_frame, "aspect frame", 81, 28, 1);
    uint8_t* renderer = launcher_decode(art->renderer_frame, "renderer frame", 230, 29, 1);
    uint8_t* tick = launcher_decode(art->tick, "tick mark", 15, 15, 1);
    uint8_t* highlight = launcher_decode(art->highlight, "highlight frame", 245, 60, 1);

    // If any image fails, every decoded one is freed (null entries included) and 1 is returned.
    if (!background || !shade || !labels || !resolution || !aspect || !renderer || !tick || !highlight) {
        uint8_t* decoded[8] = {background, shade, labels, resolution, aspect, renderer, tick, highlight};
        for (uint8_t* pixels : decoded) stbi_image_free(pixels);
        return 1;
    }

    // Background dimmed by the shade, labels added on top, in place.
    for (int i = 0; i < kWidth * kHeight; i++) {
        for (int c = 0; c < 3; c++) {
            uint8_t* p = &background[i * 3 + c];
            // Each channel becomes background x shade / 256 + label, clamped to 255. Example: 200
            // x 128 x 0.00390625 = 100, plus a label of 40 gives 140.
            int value =
                static_cast<int>(static_cast<double>(*p) * static_cast<double>(shade[i]) * 0.00390625) + labels[i];
            *p = static_cast<uint8_t>(value > 255 ? 255 : value);
        }
    }
    stbi_image_free(shade);
    stbi_image_free(labels);

    state.target = target;
    state.background = background;
    launcher_place(&state.resolution, resolution, 8, 8, 161, 29, 0, 12, resolution_offsets);
    launcher_place(&state.aspect, aspect, 182, 8, 81, 28, 0, 4, aspect_offsets);
    // The renderer list starts at entry 1, so VIDEO_GLSL is set unless entry 0 is picked. The
    // switches start from the profile.
    launcher_place(&state.renderer, renderer, 206, 315, 230, 29, 1, 2, renderer_offsets);
    launcher_place(&state.fullscreen, tick, 282, 13, 15, 15, vt_profile.launcher_defaults.fullscreen, 0, nullptr);
    launcher_place(&state.antialias, tick, 282, 44, 15, 15, vt_profile.launcher_defaults.antialias, 0, nullptr);
    launcher_place(&state.music, tick, 283, 75, 15, 15, vt_profile.launcher_defaults.music, 0, nullptr);
    launcher_place(&state.vbo, tick, 283, 106, 15, 15, vt_profile.launcher_defaults.vbo, 0, nullptr);
    launcher_place(&state.start, highlight, 197, 188, 245, 60, 0, 0, nullptr);
    state.press_latch = 0;
    return 0;
}

int launcher_handle_event(InputEvent event) {
    if (!state.target) return 0;
    switch (event.kind) {
        // REDRAW recomposes the image; EXPOSED only shows the buffer again as it stands.
        case INPUT_REDRAW: launcher_redraw(); return LAUNCHER_PRESENT;
        case INPUT_EXPOSED: return LAUNCHER_PRESENT;
        case INPUT_QUIT: return LAUNCHER_QUIT;
        // Releasing ends the press. It starts the program only if the start highlight is still
        // lit.
        case INPUT_BUTTON_RELEASED: state.press_latch = 0; return state.start.value ? LAUNCHER_START : LAUNCHER_IDLE;
        case INPUT_BUTTON_HELD: return launcher_held(event.x, event.y);
        default: return LAUNCHER_IDLE;
    }
}

VideoSettings launcher_get_settings() {
    VideoSettings settings{};
    // A value past the last mode falls back to entry 0, the desktop size, which is left as 0 x 0
    // here.
    const LauncherMode& mode = resolution_modes[state.resolution.value < 12 ? state.resolution.value : 0];
    settings.width = mode.width;
    settings.height = mode.height;
    switch (state.aspect.value) {
        case 1: settings.aspect = 4.0f / 3.0f; break;
        case 2: settings.aspect = 16.0f / 9.0f; break;
        case 3: settings.aspect = 1.6f; break;
        default:
            // Entry 0 takes the mode's own ratio: 1280 x 1024 gives 1.25. The desktop entry has a
            // height of 0 and gives 0.
            settings.aspect =
                settings.height ? static_cast<float>(settings.width) / static_cast<float>(settings.height) : 0.0f;
            break;
    }
    uint8_t flags = 0;
    if (state.renderer.value == 1) flags |= VIDEO_GLSL;
    if (state.fullscreen.value) flags |= VIDEO_FULLSCREEN;
    if (state.antialias.value) flags |= VIDEO_ANTIALIAS;
    if (state.music.value) flags |= VIDEO_MUSIC;
    if (state.vbo.value) flags |= VIDEO_VBO;
    settings.flags = flags;
    return settings;
}

void launcher_free() {
    launcher_release_images();
    state.target = nullptr;
}

void launcher_redraw() {
    if (!state.target || !state.background) return;
    // Every redraw starts from a full copy of the composed background, 1380 x 384 bytes, so
    // earlier sprites do not remain.
    std::memcpy(state.target, state.background, static_cast<size_t>(kStride) * kHeight);
    const LauncherWidget* lists[3] = {&state.resolution, &state.aspect, &state.renderer};
    for (const LauncherWidget* list : lists) launcher_draw_sprite(list, list->entry_offsets[list->value]);
    const LauncherWidget* switches[4] = {&state.fullscreen, &state.antialias, &state.music, &state.vbo};
    for (const LauncherWidget* widget : switches)
        if (widget->value) launcher_draw_sprite(widget, 0);
    if (state.start.value) launcher_draw_sprite(&state.start, 0);
}

void launcher_draw_sprite(const LauncherWidget* widget, int offset) {
    if (!state.target || !widget->pixels) return;
    for (int row = 0; row < widget->height; row++) {
        // There is no clipping, so each sprite must lie inside the buffer: the lowest resolution
        // row is 8 + 338 + 28 = 374, below 384.
        uint8_t* p = state.target + static_cast<size_t>(widget->y + offset + row) * kStride + widget->x * 3;
        const uint8_t* s = widget->pixels + static_cast<size_t>(row) * widget->width;
        for (int col = 0; col < widget->width; col++) {
            for (int c = 0; c < 3; c++) {
                // The sprite is added on top, not blended: grey x 0.7 is added to each channel and
                // clamped, so 255 adds 178.
                int value = static_cast<int>(static_cast<double>(s[col]) * 0.7 + static_cast<double>(p[col * 3 + c]));
                p[col * 3 + c] = static_cast<uint8_t>(value > 255 ? 255 : value);
            }
        }
    }
}
