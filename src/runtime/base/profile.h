// What sets one program's run apart where the programs differ only in a
// value or a switch: one profile per program, chosen by the build.
#pragma once
#include <cstdint>

// The values the settings window's four switches start with (1 = ticked).
struct LauncherSwitchDefaults {
    uint8_t fullscreen;
    uint8_t antialias;
    uint8_t music;
    uint8_t vbo;
};

struct VtProfile {
    uint8_t settings_window;                   // 1: the settings window comes first
    LauncherSwitchDefaults launcher_defaults;  // its switches at start-up
    uint8_t music_always;                      // 1: the music is opened whatever the settings say
    uint8_t music_fixed;                       // 1: the music starts at music_start_ms, not the description's
    uint32_t music_start_ms;                   // with music_fixed: the start; otherwise added to the description's
    uint8_t messages_while_loading;            // 1: window messages handled at every loading frame
    const char* audio_driver;                  // SDL's audio driver for the music; null: SDL's choice
};

extern const VtProfile vt_profile;
