// Running the real player in a folder and driving its settings window with
// xdotool on the tests' display.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "vt_test.h"

// Hit points inside the settings window (window pixels).
struct PlayerPoint {
    int x, y;
};
extern const PlayerPoint player_start_button;       // START DEMO
extern const PlayerPoint player_fullscreen_switch;  // ticked by default
extern const PlayerPoint player_antialias_switch;
extern const PlayerPoint player_music_switch;
extern const PlayerPoint player_vbo_switch;
// The point of entry `entry` of a list (resolution, aspect, renderer).
PlayerPoint player_resolution_entry(int entry);
PlayerPoint player_aspect_entry(int entry);
PlayerPoint player_renderer_entry(int entry);  // 0 texture combiners, 1 GLSL shaders

// Runs another program of the source in place of vtdemo_linux64 (path).
void player_use_program(const std::string& path);

struct PlayerSession {
    VtProcess* process;
    std::string window;  // X window id of the settings window, "" until found
};

// Starts the player in cwd with its arguments after the program name; env
// entries are added ("NAME=value") or removed ("NAME="). SDL_AUDIODRIVER is
// "dummy" unless env names it.
PlayerSession player_spawn(const std::string& cwd, const std::vector<std::string>& args = {},
                           const std::vector<std::string>& env = {});
// Waits for the settings window ("Vantric Engine v1.6") and for its first
// picture (the settings loop starts right after it); false on timeout or when
// the player ended first.
bool player_find_window(PlayerSession* session, int timeout_ms = 30000);
// The window's picture as RGB bytes, rows top to bottom; empty on failure.
std::vector<uint8_t> player_window_image(const std::string& window);
// Whether the X window still exists.
bool player_window_exists(const std::string& window);
// The first visible window whose title matches the pattern and that is not
// `other` (the settings window, say): asked again until one is there, as a
// search of windows that come and go can fail. "" when none came.
std::string player_find_other_window(const std::string& title_pattern, const std::string& other,
                                     int timeout_ms = 30000);
// Presses and releases a mouse button at a window point, held hold_ms.
bool player_click(const PlayerSession* session, PlayerPoint at, int hold_ms = 250, int button = 1);
// A click that changes the settings window's picture (a switch, another list
// entry): clicks again while the picture stays, in case a busy player did not
// see the press, for at most the scaled guard; false when it never changed.
bool player_choose(const PlayerSession* session, PlayerPoint at);
// Holds a key (xdotool key name) for hold_ms with the window focused.
bool player_key(const PlayerSession* session, const std::string& key, int hold_ms = 200);
// Asks the window system to close the player's window (the window manager's
// close: a quit event for SDL).
bool player_close_window(const PlayerSession* session);
// Does `press` again and again until the window is gone, for at most the
// scaled guard: a busy player can miss a key pressed and released between
// two of its polls, and reads none while it loads. True once it is gone.
bool player_until_gone(const PlayerSession* session, const std::function<bool()>& press, int guard_ms = 60000);
// Waits for the player to end; its stdout, stderr and exit status.
VtRun player_wait(PlayerSession* session, int timeout_ms = 60000);

// Presses START DEMO until the settings window goes away (again while it
// stays, for a press that the player did not see while busy, for at most
// the scaled guard).
bool player_start(const PlayerSession* session);

// A run as a user without a graphical session starts it: no DISPLAY (unless
// env sets one), no WAYLAND_DISPLAY, no SDL driver named; env as above.
VtRun player_run_without_display(const std::string& cwd, const std::vector<std::string>& env = {},
                                 int timeout_ms = 20000);

// One whole run: start, find the settings window, untick fullscreen, the
// given clicks (each through player_choose), START DEMO, wait. A run whose window never appears is killed
// and reported with status -1 and the text so far.
VtRun player_run(const std::string& cwd, const std::vector<PlayerPoint>& clicks = {},
                 const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {},
                 int timeout_ms = 60000);

// The lines of a text, without their newlines.
std::vector<std::string> player_lines(const std::string& text);
// The capability report: from the first row of 74 "=" to the next, inclusive.
std::vector<std::string> player_report(const std::string& out);
