/*
 * Run steps taken out of main: the PBO switch, launcher results to settings actions, the sliced
 * load, the music start and its sync, and the frame rate. Only main_load_in_slices and
 * main_music_sync read or move the timer.
 */
#include "runtime/main/main_steps.h"

#include <cstring>

#include "runtime/launcher/launcher.h"
#include "runtime/base/profile.h"
#include "runtime/video/vtvideo.h"

uint8_t main_force_pbo(int argc, char** argv) {
    if (argc > 1 && argv[1] && std::strncmp(argv[1], "-forcepbo", 9) == 0) return VIDEO_FORCE_PBO;
    return 0;
}

int main_settings_action(int launcher_result) {
    switch (launcher_result) {
        case LAUNCHER_START: return MAIN_SETTINGS_START;
        case LAUNCHER_QUIT: return MAIN_SETTINGS_QUIT;
        case LAUNCHER_PRESENT: return MAIN_SETTINGS_PRESENT;
        case 0:
            // No pixel buffer: nothing can be shown or chosen.
            return MAIN_SETTINGS_QUIT;
        default: return MAIN_SETTINGS_WAIT;
    }
}

void main_load_in_slices(Timer* timer, const MainLoadingSlices* slices) {
    int32_t progress = 0;
    for (;;) {
        while (timer_elapsed(timer) <= 49) progress = slices->step(slices->context);
        slices->draw(slices->context, static_cast<uint32_t>(progress));
        timer_reset(timer);
        if (progress > 99) return;
    }
}

void main_music_sync(Timer* timer, uint32_t music_start, uint8_t* music_started, void (*play)()) {
    if (timer_elapsed(timer) <= music_start) return;
    if (!*music_started) {
        play();
        // Example: music_start 5000 and a clock reading 5250 at play give 250 > 100, so the clock
        // is shifted by 250.
        if (timer_elapsed(timer) - music_start > 100) timer_shift(timer, timer_elapsed(timer) - music_start);
    }
    *music_started = 1;
}

float main_frame_rate(uint32_t frames, uint32_t elapsed_ms) {
    if (elapsed_ms == 0) return 0.0f;
    // Example: 600 frames over 12000 ms give 600 / 12 = 50 fps.
    return static_cast<float>(frames) / (static_cast<float>(elapsed_ms) * 0.001f);
}

uint32_t main_music_start(uint32_t description_start) {
    if (vt_profile.music_fixed) return vt_profile.music_start_ms;
    return description_start + vt_profile.music_start_ms;
}
