#pragma once

#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// Asks the window manager to show `window` on every desktop; call before it is first mapped.
void placeOnAllDesktops(X11Connection& x, xcb_window_t window);

// Whether a compositing manager runs, so that translucent windows are drawn as such.
bool compositorRunning(X11Connection& x);

}  // namespace tavelo::platform
