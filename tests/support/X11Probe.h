// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace tavelo::test {

// Looks at the program's windows from outside, as the window manager and the user see them.
class X11Probe {
public:
    explicit X11Probe(const std::string& display);

    struct Window {
        xcb_window_t id;
        int width, height;
        bool viewable;
        bool overrideRedirect;  // a menu or a tooltip, which no window manager frames
    };
    // The program's windows (WM_CLASS "tavelo"), anywhere in the tree.
    std::vector<Window> programWindows();
    // The panel's window: the program's with the panel's size.
    std::optional<xcb_window_t> panel();
    bool viewable(xcb_window_t window);
    // Unmapped, and let go by the window manager (no WM_STATE left, or Withdrawn).
    bool withdrawn(xcb_window_t window);
    // Whether another client holds the pointer (a window manager moving a window does).
    bool pointerGrabbed();
    bool focused(xcb_window_t window);
    // The top-left corner of the window manager's frame around `window` (its own top-left
    // without a window manager).
    std::optional<std::pair<int, int>> frameTopLeft(xcb_window_t window);
    // The distance from the top of the frame around `window` to its bottom.
    int frameBottom(xcb_window_t window);
    // The atoms named in a property of `window`, e.g. _NET_WM_STATE.
    std::vector<std::string> atoms(xcb_window_t window, const std::string& property);

    // The process the X server recorded when the client that owns CLIPBOARD connected.
    std::optional<pid_t> clipboardOwnerProcess();

    xcb_window_t root() const { return x_->root(); }

    // Counts the times `window` is mapped from now on.
    void countMaps(xcb_window_t window);
    int maps();

private:
    std::unique_ptr<platform::X11Connection> x_;
    xcb_window_t counted_ = XCB_NONE;
    int maps_ = 0;
};

}  // namespace tavelo::test
