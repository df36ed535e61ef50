// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "platform/FocusReturn.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// Gives the focus back to the window that was active before the panel, through the window
// manager (_NET_ACTIVE_WINDOW) and directly, so it works with or without a window manager.
class X11FocusReturn : public FocusReturn {
public:
    explicit X11FocusReturn(std::shared_ptr<X11Connection> x) : x_(std::move(x)) {}
    void rememberActiveWindow() override;
    void giveFocusBack() override;

private:
    std::shared_ptr<X11Connection> x_;
    xcb_window_t remembered_ = XCB_NONE;
};

}  // namespace tavelo::platform
