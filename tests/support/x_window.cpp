/*
 * Watches and probes the windows on the tests' X display, with libX11 loaded at run time so the
 * test program is not linked to it. x_watch_start opens its own connection, subscribes to
 * structure events of the root window's children and starts a thread whose run loop records each
 * new window's size, name and fullscreen state in XWatch::windows. x_watch_stop must follow, to
 * end the thread, return the list and close the connection. x_window_rgb and x_window_ping open
 * and close a connection per call, to read a window's pixels or check that it answers a
 * _NET_WM_PING.
 */
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "vt_test.h"

namespace {

// Entry points of libX11 resolved by name; used only when xlib() returns the table, so no field is
// called while unresolved.
struct Xlib {
    void* handle = nullptr;
    Display* (*open_display)(const char*);
    int (*close_display)(Display*);
    Window (*default_root)(Display*);
    int (*select_input)(Display*, Window, long);
    int (*sync)(Display*, Bool);
    int (*pending)(Display*);
    int (*next_event)(Display*, XEvent*);
    int (*connection_number)(Display*);
    int (*grab_server)(Display*);
    int (*ungrab_server)(Display*);
    Atom (*intern_atom)(Display*, const char*, Bool);
    int (*get_window_property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                               unsigned long*, unsigned char**);
    int (*free)(void*);
    Status (*fetch_name)(Display*, Window, char**);
    XErrorHandler (*set_error_handler)(XErrorHandler);
    XImage* (*get_image)(Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    Status (*send_event)(Display*, Window, Bool, long, XEvent*);
};

// F is the function-pointer type of the field; false when the library lacks the symbol.
template <class F>
bool bind(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    return *out != nullptr;
}

// Loaded once for the whole process, never unloaded.
const Xlib* xlib() {
    static Xlib x;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        x.handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x.handle) return;
        void* h = x.handle;
        // The && chain stops at the first symbol not found and ok stays false, so xlib() returns
        // nullptr and each caller reports failure instead of calling a null pointer.
        ok = bind(h, "XOpenDisplay", &x.open_display) && bind(h, "XCloseDisplay", &x.close_display) &&
             bind(h, "XDefaultRootWindow", &x.default_root) && bind(h, "XSelectInput", &x.select_input) &&
             bind(h, "XSync", &x.sync) && bind(h, "XPending", &x.pending) && bind(h, "XNextEvent", &x.next_event) &&
             bind(h, "XConnectionNumber", &x.connection_number) && bind(h, "XGrabServer", &x.grab_server) &&
             bind(h, "XUngrabServer", &x.ungrab_server) && bind(h, "XInternAtom", &x.intern_atom) &&
             bind(h, "XGetWindowProperty", &x.get_window_property) && bind(h, "XFree", &x.free) &&
             bind(h, "XFetchName", &x.fetch_name) && bind(h, "XSetErrorHandler", &x.set_error_handler) &&
             bind(h, "XGetImage", &x.get_image) && bind(h, "XSendEvent", &x.send_event);
    });
    // call_once runs the loading once even when threads ask at the same time; a failed load is not
    // retried.
    return ok ? &x : nullptr;
}

// Windows may vanish under a query: such errors are expected, not fatal.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// windows is written by the watch thread under lock and read by x_watch_stop only after the join.
// Only windows reported by CreateNotify are tracked, so one created before the watch started is
// ignored.
struct XWatch {
    const Xlib* x;
    Display* display;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<XWindowSeen> windows;

    // Linear search; nullptr for a window never seen created.
    XWindowSeen* find(Window id) {
        for (XWindowSeen& w : windows)
            if (w.id == id) return &w;
        return nullptr;
    }

    void on_map(Window id) {
        XWindowSeen* w = find(id);
        // Properties are read at the first map only; a later map of the same window changes
        // nothing.
        if (!w || w->mapped) return;
        w->mapped = true;
        // The server is grabbed so no other client's requests run between the state and name
        // queries; the sync after the ungrab sends the release at once instead of leaving it
        // buffered.
        x->grab_server(display);
        x->sync(display, False);
        Atom state = x->intern_atom(display, "_NET_WM_STATE", False);
        Atom full = x->intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // At most 64 atoms of _NET_WM_STATE are read, without deleting the property; Xlib returns
        // 32-bit items as longs, which is why the data is read as Atom.
        if (x->get_window_property(display, id, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            if (format == 32) {
                const Atom* atoms = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; i++)
                    if (atoms[i] == full) w->fullscreen = true;
            }
            x->free(data);
        }
        char* name = nullptr;
        // The name is copied into the record before Xlib's buffer is freed.
        if (x->fetch_name(display, id, &name) && name) {
            w->name = name;
            x->free(name);
        }
        x->ungrab_server(display);
        x->sync(display, False);
    }

    // A request to the window manager (sent to the root window) to add a
    // state to a window.
    void on_message(const XClientMessageEvent& m) {
        XWindowSeen* w = find(m.window);
        // Format 32 means data.l holds longs: l[0] is the action (1 adds a state) and l[1], l[2]
        // the up to two states it names, so either may be fullscreen.
        if (!w || m.format != 32) return;
        Atom state = x->intern_atom(display, "_NET_WM_STATE", False);
        Atom full = x->intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
        const long add = 1;
        if (m.message_type == state && m.data.l[0] == add &&
            (static_cast<Atom>(m.data.l[1]) == full || static_cast<Atom>(m.data.l[2]) == full))
            w->fullscreen = true;
    }

    // Queued events are drained, then poll waits up to 20 ms on the connection, so stop is noticed
    // within about that time of being set.
    void run() {
        pollfd p = {x->connection_number(display), POLLIN, 0};
        while (!stop.load()) {
            while (x->pending(display)) {
                XEvent e;
                x->next_event(display, &e);
                std::lock_guard<std::mutex> hold(lock);
                if (e.type == CreateNotify) {
                    // A new window starts unmapped, not fullscreen and unnamed; ConfigureNotify
                    // updates its size and MapNotify fills the rest.
                    windows.push_back(
                        {e.xcreatewindow.window, e.xcreatewindow.width, e.xcreatewindow.height, false, false, ""});
                } else if (e.type == ConfigureNotify) {
                    if (XWindowSeen* w = find(e.xconfigure.window)) {
                        w->width = e.xconfigure.width;
                        w->height = e.xconfigure.height;
                    }
                } else if (e.type == MapNotify) {
                    on_map(e.xmap.window);
                } else if (e.type == ClientMessage) {
                    on_message(e.xclient);
                }
            }
            poll(&p, 1, 20);
        }
    }
};

XWatch* x_watch_start() {
    const Xlib* x = xlib();
    if (!x) return nullptr;
    Display* display = x->open_display(vt_test_display());
    if (!display) return nullptr;
    // Xlib's error handler is process-wide, so errors from windows gone mid-query are dropped on
    // every connection.
    x->set_error_handler(ignore_error);
    // SubstructureNotifyMask on the root delivers creation, configure and map events of its
    // children, and client messages sent to the root with that mask.
    x->select_input(display, x->default_root(display), SubstructureNotifyMask);
    // Synced so the subscription is in place before the thread starts and before the test creates
    // windows.
    x->sync(display, False);
    XWatch* watch = new XWatch;
    watch->x = x;
    watch->display = display;
    watch->thread = std::thread([watch] { watch->run(); });
    return watch;
}

std::vector<XWindowSeen> x_watch_stop(XWatch* watch) {
    if (!watch) return {};
    watch->stop.store(true);
    watch->thread.join();
    // Copied after the join, so no lock is needed: the thread no longer runs.
    std::vector<XWindowSeen> out = watch->windows;
    watch->x->close_display(watch->display);
    delete watch;
    return out;
}

bool x_window_rgb(unsigned long window, int width, int height, std::vector<uint8_t>* rgb) {
    const Xlib* x = xlib();
    if (!x) return false;
    Display* display = x->open_display(vt_test_display());
    if (!display) return false;
    x->set_error_handler(ignore_error);
    XImage* image = x->get_image(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    bool ok = image != nullptr;
    if (ok) {
        // Counts the zero bits below a mask: 0xff0000 gives 16, so pixel 0x336699 yields red 0x33,
        // green 0x66 and blue 0x99.
        auto shift_of = [](unsigned long mask) {
            int s = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                s++;
            }
            return s;
        };
        int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
        rgb->resize(static_cast<size_t>(width) * height * 3);
        // Rows are stored top-down in X's order, unlike the bottom-up rows of vt_test_read_rgb.
        for (int y = 0; y < height; y++) {
            for (int col = 0; col < width; col++) {
                unsigned long p = image->f.get_pixel(image, col, y);
                uint8_t* out = &(*rgb)[(static_cast<size_t>(y) * width + col) * 3];
                out[0] = static_cast<uint8_t>((p & image->red_mask) >> rs);
                out[1] = static_cast<uint8_t>((p & image->green_mask) >> gs);
                out[2] = static_cast<uint8_t>((p & image->blue_mask) >> bs);
            }
        }
        image->f.destroy_image(image);
    }
    x->close_display(display);
    return ok;
}

bool x_window_ping(unsigned long window, int timeout_ms) {
    const Xlib* x = xlib();
    Display* d = x ? x->open_display(vt_test_display()) : nullptr;
    if (!d) return false;
    x->set_error_handler(ignore_error);
    Window root = x->default_root(d);
    // The answer comes back as a client message sent to the root window, which this connection
    // receives by selecting substructure events there.
    x->select_input(d, root, SubstructureNotifyMask);
    static std::atomic<long> stamps{1};
    // Each ping carries its own stamp from a process-wide counter, so a late answer to an earlier
    // ping is not taken for this one.
    const long stamp = stamps++;
    const Atom protocols = x->intern_atom(d, "WM_PROTOCOLS", False);
    const Atom ping = x->intern_atom(d, "_NET_WM_PING", False);
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    // The ping's layout: the protocol atom, the stamp in the timestamp slot, then the window
    // itself.
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(window);
    x->send_event(d, window, False, NoEventMask, &e);
    x->sync(d, False);
    bool answered = false;
    // The timeout is used as given, not scaled by vt_test_guard_ms; false means no matching answer
    // arrived before it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        while (!answered && x->pending(d) > 0) {
            XEvent got;
            x->next_event(d, &got);
            answered = got.type == ClientMessage && got.xclient.message_type == protocols &&
                       got.xclient.data.l[0] == static_cast<long>(ping) && got.xclient.data.l[1] == stamp;
        }
        struct pollfd p = {x->connection_number(d), POLLIN, 0};
        if (!answered) poll(&p, 1, 20);
    }
    x->close_display(d);
    return answered;
}
