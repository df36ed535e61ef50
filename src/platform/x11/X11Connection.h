// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::platform {

// Frees what xcb hands out with malloc.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// A connection of our own to the X server, closed when this object goes, with cached atoms.
class X11Connection {
public:
    // None when no X server can be reached.
    static std::unique_ptr<X11Connection> open(const char* displayName = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    int screenNumber() const { return screenNumber_; }
    int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }
    bool failed() const { return xcb_connection_has_error(connection_) != 0; }

    xcb_atom_t atom(std::string_view name);
    // The names of `atoms`, in order; one round trip for all those not interned here.
    std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms);

    // An unmapped window of our own, for selections and property transfers.
    xcb_window_t createHelperWindow(uint32_t eventMask);

    // The window that has the keyboard focus, or XCB_NONE.
    xcb_window_t inputFocus();

    // Whether an EWMH window manager runs (it names its check window on the root).
    bool windowManagerRunning();

    // Asks the window manager, through the root window, for `type` (an EWMH request) about
    // `window`, with up to five 32-bit values.
    void askWindowManager(xcb_window_t window, std::string_view type,
                          std::initializer_list<uint32_t> values);
    // Sends `event` to the window manager, as the root window's substructure redirect does.
    void sendToWindowManager(const void* event);

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, int screenNumber)
        : connection_(connection), screen_(screen), screenNumber_(screenNumber) {}

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    int screenNumber_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::map<xcb_atom_t, std::string> names_;
};

}  // namespace tavelo::platform
