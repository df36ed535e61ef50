#include "platform/x11/X11WindowHints.h"

#include <string>

namespace tavelo::platform {

void placeOnAllDesktops(X11Connection& x, xcb_window_t window) {
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t sticky = x.atom("_NET_WM_STATE_STICKY");
    xcb_change_property(x.get(), XCB_PROP_MODE_APPEND, window, x.atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(x.get());
}

bool compositorRunning(X11Connection& x) {
    int screenNumber = 0;
    const auto* setup = xcb_get_setup(x.get());
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens)) {
        if (screens.data == x.screen()) {
            break;
        }
        ++screenNumber;
    }
    const auto selection = x.atom("_NET_WM_CM_S" + std::to_string(screenNumber));
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace tavelo::platform
