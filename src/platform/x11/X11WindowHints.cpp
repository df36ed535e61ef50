/*
 * Writes window manager hints onto a floating window, requests focus for a window, and detects a
 * compositor by its selection. Properties and messages are only requests, which a window manager
 * may ignore. The two methods that change something flush at the end, as they wait for no reply
 * that would send their requests.
 */
#include "platform/x11/X11WindowHints.h"

#include <string>

namespace tavelo::platform {

// Meant for a window not yet mapped: a window manager reads these properties when it takes the
// window on, while later state changes are to be asked for by client message.
void X11WindowSystem::prepareFloatingWindow(NativeWindow native) {
    X11Connection& x = *x_;
    const auto window = static_cast<xcb_window_t>(native);
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t sticky = x.atom("_NET_WM_STATE_STICKY");
    // Appended, so states already set on the window are kept.
    xcb_change_property(x.get(), XCB_PROP_MODE_APPEND, window, x.atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 1, &sticky);
    // An empty title: toolkits fill an empty one with the program's name.
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_NAME"),
                        x.atom("UTF8_STRING"), 8, 0, "");
    xcb_flush(x.get());
}

void X11WindowSystem::activate(NativeWindow window) {
    requestActivation(*x_, static_cast<xcb_window_t>(window));
}

void requestActivation(X11Connection& x, xcb_window_t window) {
    auto* c = x.get();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // source: a pager-like tool acting for the user
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with these masks, the message reaches the window manager, which is the
    // client that selects substructure redirection there.
    xcb_send_event(c, 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
}

bool X11WindowSystem::translucentWindows() {
    X11Connection& x = *x_;
    int screenNumber = 0;
    const auto* setup = xcb_get_setup(x.get());
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0;
         xcb_screen_next(&screens)) {
        if (screens.data == x.screen()) {
            break;
        }
        ++screenNumber;
    }
    // A compositor owns one selection per screen, numbered from 0: on the second screen the loop
    // stops at 1 and the name is _NET_WM_CM_S1. No owner, or a failed query, means no
    // translucency.
    const auto selection = x.atom("_NET_WM_CM_S" + std::to_string(screenNumber));
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace tavelo::platform
