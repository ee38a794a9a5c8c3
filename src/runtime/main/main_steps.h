// Pieces of the main program's run that depend on nothing but their inputs
// and the timer, kept apart from main so that they can be tested alone.
#pragma once
#include <cstdint>

#include "runtime/base/timer.h"

// VIDEO_FORCE_PBO when the first argument starts with "-forcepbo", else 0.
uint8_t main_force_pbo(int argc, char** argv);

// What the settings loop does with one result of launcher_handle_event.
enum : int {
    MAIN_SETTINGS_WAIT = 0,     // sleep, then poll again
    MAIN_SETTINGS_PRESENT = 1,  // show the window, sleep, poll again
    MAIN_SETTINGS_START = 2,    // leave the loop and start the demo
    MAIN_SETTINGS_QUIT = 3,     // end the run (viewer quit, or no pixel buffer)
};
int main_settings_action(int launcher_result);

// Loads the main demo in slices of the clock: nodes are stepped while at most
// 49 ms have passed since the timer was last reset, then one loading frame is
// drawn at the progress reached and the timer is reset; returns once a frame
// has been drawn at a progress above 99.
struct MainLoadingSlices {
    int32_t (*step)(void* context);              // loads one node: progress 0..100
    void (*draw)(void* context, uint32_t time);  // draws and swaps one loading frame
    void* context;
};
void main_load_in_slices(Timer* timer, const MainLoadingSlices* slices);

// One frame's music check: once the demo clock passes music_start the music
// is unpaused through play (once) and, when the clock has run more than
// 100 ms past the start, the clock is set back to read music_start.
void main_music_sync(Timer* timer, uint32_t music_start, uint8_t* music_started, void (*play)());

// Frames per second over elapsed_ms, in single precision; 0 when no time passed.
float main_frame_rate(uint32_t frames, uint32_t elapsed_ms);

// The music start of this program: the description's start plus the
// profile's offset, or the profile's fixed start.
uint32_t main_music_start(uint32_t description_start);
