// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace tavelo::platform {

// What the floating panel needs from the window system beyond Qt. Positions are the
// system's own: device pixels, y down, from the top-left of the whole desktop.
class WindowSystem {
public:
    using NativeWindow = std::uintptr_t;
    struct PixelPoint {
        int x = 0;
        int y = 0;
        bool operator==(const PixelPoint&) const = default;
    };
    // What the window manager draws around a window: title bar and borders.
    struct FrameExtents {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        bool operator==(const FrameExtents&) const = default;
    };
    struct Events {
        // The keyboard focus went to another window; a window manager's grab for moving the
        // window is no loss of focus. Only where tracksFocus().
        std::function<void()> focusLost;
        // The window manager minimised the window.
        std::function<void()> iconified;
        // The user moved the shown window (not the window manager by itself); reported once a
        // drag has ended.
        std::function<void(PixelPoint frameTopLeft)> moved;
        // The frame around the shown window turned out other than frameExtents() said.
        std::function<void()> frameChanged;
    };

    virtual ~WindowSystem() = default;

    // Once, before the window is first shown: a window above others on every desktop, with only
    // a close button and an empty title, without a taskbar or pager entry.
    virtual void prepareFloatingWindow(NativeWindow window, Events events) = 0;
    // No more events about `window`: it is about to be destroyed.
    virtual void forgetWindow(NativeWindow window) = 0;
    // Whether a program may place its own windows; where not, placeFrame does nothing.
    virtual bool placesWindows() const = 0;
    // Whether focusLost is reported; elsewhere Qt's deactivation is the loss of focus.
    virtual bool tracksFocus() const = 0;
    // Best knowledge of the frame around `window`; zero where there is none.
    virtual FrameExtents frameExtents(NativeWindow window) = 0;
    // Before each show: the frame's top-left corner goes to `frameTopLeft`.
    virtual void placeFrame(NativeWindow window, PixelPoint frameTopLeft) = 0;
    // Before each show: renews what the window manager reads when it maps the window.
    virtual void willShow(NativeWindow window) = 0;
    // Before each hide.
    virtual void willHide(NativeWindow window) = 0;
    // Gives the shown window the keyboard focus, as the user's own request.
    virtual void activate(NativeWindow window) = 0;
    // Whether translucent windows are drawn as such (a compositor runs).
    virtual bool translucentWindows() = 0;
};

}  // namespace tavelo::platform
