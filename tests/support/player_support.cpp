/*
 * Drives the player's settings window under X for the tests: it spawns the player with a dummy
 * audio driver, waits for its window to show a picture, clicks or presses keys through xdotool,
 * and then collects its output. g_player_program, set by player_use_program, picks the binary for
 * every spawn and run. The usual order is player_spawn, player_find_window (which fills the
 * session's window id), player_choose for each setting, player_start, and then player_wait, which
 * clears the session. player_report cuts the player's printed report out of its standard output.
 */
#include "player_support.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Points in window coordinates, as xdotool's mousemove --window takes them.
const PlayerPoint player_start_button = {300, 210};
const PlayerPoint player_fullscreen_switch = {289, 20};
const PlayerPoint player_antialias_switch = {289, 51};
const PlayerPoint player_music_switch = {290, 82};
const PlayerPoint player_vbo_switch = {290, 113};

namespace {

// Anchored regular expression for xdotool search --name; the escaped dot matches only a literal
// dot, so the whole title must match exactly.
const char* const kTitlePattern = "^Vantric Engine v1\\.6$";

// Rows of each list's entries, from the list's top; the point is half a
// selection frame below an entry's row.
const int kResolutionOffsets[12] = {0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338};
const int kAspectOffsets[4] = {0, 30, 61, 92};
const int kRendererOffsets[2] = {0, 31};

// Clamps entry into 0..count-1, then takes the frame's middle column and the entry's row plus 14.
// For example, player_resolution_entry(3) gives (8 + 161/2, 8 + 88 + 14) = (88, 110), and entry 20
// is clamped to 11, giving y = 360.
PlayerPoint list_entry(int x, int y, int frame_width, const int* offsets, int count, int entry) {
    if (entry < 0) entry = 0;
    if (entry >= count) entry = count - 1;
    return PlayerPoint{x + frame_width / 2, y + offsets[entry] + 14};
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A process that has ended (a zombie until waited for) or is gone.
bool process_ended(const VtProcess* process) {
    // A pid of zero or below counts as ended.
    int pid = vt_test_pid(process);
    if (pid <= 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in /proc/pid/stat is in parentheses and may itself hold ')', so the state
    // letter is found two characters after the last ')'. Z is a zombie and X is dead; unreadable
    // or truncated text also counts as ended.
    size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z' || text[paren + 2] == 'X';
}

// Formats milliseconds for xdotool's sleep, for example 250 becomes "0.250".
std::string seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
    return text;
}

}  // namespace

// Each list's top-left corner and frame width, passed to list_entry.
PlayerPoint player_resolution_entry(int entry) { return list_entry(8, 8, 161, kResolutionOffsets, 12, entry); }
PlayerPoint player_aspect_entry(int entry) { return list_entry(182, 8, 81, kAspectOffsets, 4, entry); }
PlayerPoint player_renderer_entry(int entry) { return list_entry(206, 315, 230, kRendererOffsets, 2, entry); }

// When empty, vt_test_player() is used instead.
static std::string g_player_program;

void player_use_program(const std::string& path) { g_player_program = path; }

PlayerSession player_spawn(const std::string& cwd, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    std::vector<std::string> argv = {g_player_program.empty() ? vt_test_player() : g_player_program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The dummy SDL audio driver lets the player run without a sound device.
    std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), env.begin(), env.end());
    // The window id starts empty; player_find_window fills it.
    PlayerSession session = {vt_test_spawn(argv, cwd, environment), ""};
    return session;
}

VtRun player_run_without_display(const std::string& cwd, const std::vector<std::string>& env, int timeout_ms) {
    // Empty display variables leave the player with no display to open.
    std::vector<std::string> environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="};
    environment.insert(environment.end(), env.begin(), env.end());
    return vt_test_run({g_player_program.empty() ? vt_test_player() : g_player_program}, cwd, environment, timeout_ms);
}

// Polls every 100 ms for a visible window matching the pattern whose id differs from other;
// returns "" once the deadline passes.
std::string player_find_other_window(const std::string& title_pattern, const std::string& other, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(timeout_ms));
    while (std::chrono::steady_clock::now() < deadline) {
        VtRun found = vt_test_xdotool({"search", "--onlyvisible", "--name", title_pattern}, 5000);
        for (const std::string& id : player_lines(found.out))
            if (id != other) return id;
        sleep_ms(100);
    }
    return "";
}

bool player_find_window(PlayerSession* session, int timeout_ms) {
    if (!session->process) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(timeout_ms));
    // First phase: only the first id xdotool prints is kept. If the process ends before any window
    // appears, the search gives up early.
    while (session->window.empty() && std::chrono::steady_clock::now() < deadline) {
        VtRun found = vt_test_xdotool({"search", "--sync", "--onlyvisible", "--name", kTitlePattern}, 2000);
        if (!found.timed_out && found.status == 0) {
            std::istringstream in(found.out);
            std::string id;
            if (in >> id) session->window = id;
        }
        if (session->window.empty() && process_ended(session->process)) return false;
    }
    // The window opens black; its first picture is shown just before the
    // settings loop starts polling.
    while (!session->window.empty() && std::chrono::steady_clock::now() < deadline) {
        // An all-zero image is still black. A failed capture is empty and so also keeps the loop
        // waiting.
        std::vector<uint8_t> image = player_window_image(session->window);
        for (uint8_t byte : image)
            if (byte != 0) {
                sleep_ms(100);
                return true;
            }
        if (process_ended(session->process)) break;
        sleep_ms(50);
    }
    // On timeout or process end the id is cleared, so later calls that check for an empty window
    // refuse to act.
    session->window.clear();
    return false;
}

std::vector<uint8_t> player_window_image(const std::string& window) {
    VtRun shot =
        vt_test_run({"/bin/sh", "-c", "xwd -silent -id " + window + " | convert xwd:- -depth 8 rgb:-"}, "", {}, 20000);
    if (shot.status != 0 || shot.timed_out) return {};
    return std::vector<uint8_t>(shot.out.begin(), shot.out.end());
}

bool player_window_exists(const std::string& window) {
    // getwindowname fails once the window is destroyed.
    VtRun run = vt_test_xdotool({"getwindowname", window}, 10000);
    return !run.timed_out && run.status == 0;
}

bool player_click(const PlayerSession* session, PlayerPoint at, int hold_ms, int button) {
    if (session->window.empty()) return false;
    std::string b = std::to_string(button);
    // Move, press, hold and release run in one xdotool call.
    VtRun run = vt_test_xdotool({"mousemove", "--window", session->window, std::to_string(at.x), std::to_string(at.y),
                                 "mousedown", b, "sleep", seconds(hold_ms), "mouseup", b});
    // The loop sleeps 30 ms between polls: give it time to see the release.
    sleep_ms(100);
    // Reports only whether xdotool succeeded, not whether the player reacted.
    return !run.timed_out && run.status == 0;
}

bool player_choose(const PlayerSession* session, PlayerPoint at) {
    // The reference picture is taken once. The point is clicked again every two seconds until the
    // picture differs from it or the 20 s guard ends.
    std::vector<uint8_t> before = player_window_image(session->window);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(20000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (!player_click(session, at)) return false;
        // Two seconds for the picture to change before the next click.
        auto next = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < next) {
            std::vector<uint8_t> now = player_window_image(session->window);
            // Failed captures are ignored rather than counted as a change.
            if (!now.empty() && now != before) return true;
            sleep_ms(50);
        }
    }
    return false;
}

bool player_key(const PlayerSession* session, const std::string& key, int hold_ms) {
    if (session->window.empty()) return false;
    // Focuses the window first so that the key events reach it.
    VtRun run =
        vt_test_xdotool({"windowfocus", session->window, "keydown", key, "sleep", seconds(hold_ms), "keyup", key});
    sleep_ms(100);
    return !run.timed_out && run.status == 0;
}

// The close button of a window manager: a WM_DELETE_WINDOW message. Xlib is
// loaded at run time so that the tests need no link to it.
bool player_close_window(const PlayerSession* session) {
    if (session->window.empty()) return false;
    // Opened locally and closed again at the end, so no Xlib symbols stay in the process.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
    auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    auto set_error_handler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
    bool sent = false;
    // If any symbol is missing, nothing is sent and the result is false.
    if (open_display && intern_atom && send_event && flush && close_display && set_error_handler) {
        Display* display = open_display(vt_test_display());
        if (display) {
            // The window may be gone by now (the player ended on the last
            // message): Xlib's own handler would end the test program.
            ErrorHandler previous = set_error_handler([](Display*, XErrorEvent*) { return 0; });
            // Base 0 accepts either a decimal id or a "0x" hex id.
            Window window = static_cast<Window>(std::strtoul(session->window.c_str(), nullptr, 0));
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            // For WM_PROTOCOLS, l[0] holds the protocol atom and l[1] a timestamp.
            event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            // XSendEvent returns nonzero on success. The flush pushes the message out before the
            // connection closes.
            sent = send_event(display, window, False, NoEventMask, &event) != 0;
            flush(display);
            close_display(display);
            set_error_handler(previous);
        }
    }
    dlclose(xlib);
    return sent;
}

// Checks for the window, then the deadline, then presses, and then checks ten times at 100 ms
// intervals. It returns true as soon as the window is gone. The press's own result is ignored.
bool player_until_gone(const PlayerSession* session, const std::function<bool()>& press, int guard_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(vt_test_guard_ms(guard_ms));
    for (;;) {
        if (!player_window_exists(session->window)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        press();
        // A second for the press to take effect before the next.
        for (int i = 0; i < 10; i++) {
            sleep_ms(100);
            if (!player_window_exists(session->window)) return true;
        }
    }
}

// Clicks the start button until the settings window disappears, within a 30 s guard.
bool player_start(const PlayerSession* session) {
    return player_until_gone(
        session, [session] { return player_click(session, player_start_button); }, 30000);
}

VtRun player_wait(PlayerSession* session, int timeout_ms) {
    VtRun run = vt_test_wait(session->process, timeout_ms);
    // The process is cleared after waiting, so the session cannot be waited on twice.
    session->process = nullptr;
    session->window.clear();
    return run;
}

VtRun player_run(const std::string& cwd, const std::vector<PlayerPoint>& clicks, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, int timeout_ms) {
    PlayerSession session = player_spawn(cwd, args, env);
    if (!session.process) return VtRun{-1, false, "", "spawn failed", 0};
    if (!player_find_window(&session)) {
        // The player is killed and reaped. The status is forced to -1 and a note is appended to
        // its error text.
        kill(vt_test_pid(session.process), SIGKILL);
        VtRun run = player_wait(&session, 10000);
        run.status = -1;
        run.err += "\n(player_run: the settings window did not appear)\n";
        return run;
    }
    // The fullscreen switch is always toggled first, then the caller's clicks follow in order;
    // each player_choose result is ignored.
    player_choose(&session, player_fullscreen_switch);
    for (const PlayerPoint& at : clicks) player_choose(&session, at);
    player_start(&session);
    return player_wait(&session, timeout_ms);
}

std::vector<std::string> player_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Keeps the lines from the first rule of 74 '=' through the next rule, both included. With no
// closing rule, everything after the first rule is kept; with no rule at all, the result is empty.
std::vector<std::string> player_report(const std::string& out) {
    const std::string rule(74, '=');
    std::vector<std::string> report;
    bool inside = false;
    for (const std::string& line : player_lines(out)) {
        if (line == rule) {
            report.push_back(line);
            if (inside) break;
            inside = true;
        } else if (inside) {
            report.push_back(line);
        }
    }
    return report;
}
