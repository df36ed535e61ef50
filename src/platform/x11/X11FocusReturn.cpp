// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11FocusReturn.h"

#include <optional>

#include "platform/x11/X11WindowSystem.h"

namespace tavelo::platform {
namespace {

std::optional<xcb_window_t> activeWindowOfWindowManager(X11Connection& x) {
    auto* c = x.get();
    const auto cookie =
        xcb_get_property(c, 0, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return std::nullopt;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool viewable(X11Connection& x, xcb_window_t window) {
    XcbReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

void X11FocusReturn::rememberActiveWindow() {
    const auto managed = activeWindowOfWindowManager(*x_);
    // A property that is missing and one that holds XCB_NONE both fall back to the input focus.
    remembered_ = managed && *managed != XCB_NONE ? *managed : x_->inputFocus();
}

void X11FocusReturn::giveFocusBack() {
    const xcb_window_t window = remembered_;
    // Cleared before any check, so a second call without a new rememberActiveWindow() does
    // nothing.
    remembered_ = XCB_NONE;
    // inputFocus() can yield the pointer-root constant, which is no real window, and the
    // remembered window may have been closed or hidden since.
    if (window == XCB_NONE || window == x_->root() || window == XCB_INPUT_FOCUS_POINTER_ROOT ||
        !viewable(*x_, window)) {
        return;
    }
    requestActivation(*x_, window);
}

}  // namespace tavelo::platform
