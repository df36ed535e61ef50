#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// The panel's needs on X11, through the EWMH hints every current window manager reads.
class X11WindowSystem : public WindowSystem {
public:
    explicit X11WindowSystem(std::shared_ptr<X11Connection> x) : x_(std::move(x)) {}

    void prepareFloatingWindow(NativeWindow window) override;
    void activate(NativeWindow window) override;
    bool translucentWindows() override;

private:
    std::shared_ptr<X11Connection> x_;
};

// Asks the window manager (and, without one, the server) to focus `window`, as a request made
// for the user, which focus-stealing prevention lets through.
void requestActivation(X11Connection& x, xcb_window_t window);

}  // namespace tavelo::platform
