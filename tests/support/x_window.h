// Windows of the test display seen from outside: the windows that programs
// create (from the root window's substructure events) and the pixels of a
// window. Xlib is loaded at run time so that the tests need no link to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct XWindowSeen {
    unsigned long id;
    int width, height;  // as created, then as last configured
    bool mapped;        // was mapped at some time
    // _NET_WM_STATE_FULLSCREEN in the window's _NET_WM_STATE at its first
    // map, or asked of the window manager for it afterwards.
    bool fullscreen;
    std::string name;  // WM_NAME at the first map
    // (Read at the first map with the server grabbed, so that the window
    // cannot go away meanwhile.)
};

// Starts watching the test display in a thread of its own; every window
// created after the call returns is seen. nullptr when Xlib or the display
// is missing.
struct XWatch;
XWatch* x_watch_start();
// Stops watching: the windows created meanwhile, in creation order.
std::vector<XWindowSeen> x_watch_stop(XWatch* watch);

// Sends the window a _NET_WM_PING, as a window manager does to learn
// whether a program still handles its messages, and waits up to timeout_ms
// for the answer on the root window.
bool x_window_ping(unsigned long window, int timeout_ms);

// The RGB bytes (rows top to bottom) of a window of the test display.
bool x_window_rgb(unsigned long window, int width, int height, std::vector<uint8_t>* rgb);
