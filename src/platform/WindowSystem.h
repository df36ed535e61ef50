#pragma once

#include <cstdint>

namespace tavelo::platform {

// What the floating panel needs from the window system beyond the toolkit.
class WindowSystem {
public:
    using NativeWindow = std::uintptr_t;

    virtual ~WindowSystem() = default;
    // Shows the window on every desktop, with an empty title; called once, before it is first
    // shown.
    virtual void prepareFloatingWindow(NativeWindow window) = 0;
    // Gives the shown window the keyboard focus, as the user's own request.
    virtual void activate(NativeWindow window) = 0;
    // Whether translucent windows are drawn as such (a compositor runs).
    virtual bool translucentWindows() = 0;
};

}  // namespace tavelo::platform
