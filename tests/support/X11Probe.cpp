// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/X11Probe.h"

#include <xcb/res.h>

#include <cstring>
#include <stdexcept>

namespace tavelo::test {

using platform::XcbReply;

// Asks the X server about windows over a connection of its own, apart from the program under test.
// Window ids come from programWindows(), which walks the whole tree, or from panel(), which picks
// one of those by size; the window queries then take such an id and ask the server afresh. A
// window may vanish between two requests, so a missing reply is an expected outcome and not an
// error. The map counter is the one thing kept between calls: countMaps() resets it and subscribes
// to events, and maps() collects them.
X11Probe::X11Probe(const std::string& display)
    : x_(platform::X11Connection::open(display.c_str())) {
    if (!x_) {
        throw std::runtime_error("cannot connect to " + display);
    }
}

std::vector<X11Probe::Window> X11Probe::programWindows() {
    auto* c = x_->get();
    std::vector<Window> found;
    // The walk starts at the root and goes to any depth, because a window manager usually puts a
    // program's window inside a frame, where it is no longer a child of the root.
    std::vector<xcb_window_t> pending = {x_->root()};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        // The window was destroyed after its parent listed it; the rest of the walk goes on.
        if (!tree) {
            continue;
        }
        const auto* children = xcb_query_tree_children(tree.get());
        // Children are queued before the class is checked, so windows inside a frame of another
        // class are still found.
        pending.insert(pending.end(), children,
                       children + xcb_query_tree_children_length(tree.get()));
        XcbReply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
        // WM_CLASS holds two strings, each ending in a null. Comparing 7 bytes covers the six
        // letters of "tavelo" and that null, so "tavelo-x" does not match; the length check keeps
        // the comparison within the value.
        if (!wmClass || xcb_get_property_value_length(wmClass.get()) < 7 ||
            std::strncmp(static_cast<const char*>(xcb_get_property_value(wmClass.get())), "tavelo",
                         7) != 0) {
            continue;
        }
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (geometry && attributes) {
            found.push_back({window, geometry->width, geometry->height,
                             attributes->map_state == XCB_MAP_STATE_VIEWABLE,
                             attributes->override_redirect != 0});
        }
    }
    return found;
}

std::optional<xcb_window_t> X11Probe::panel() {
    for (const auto& window : programWindows()) {
        // These numbers must follow the panel's size. They are the window's own size, without a
        // frame, and the first match wins.
        if (window.width == 290 && window.height == 350) {
            return window.id;
        }
    }
    return std::nullopt;
}

bool X11Probe::viewable(xcb_window_t window) {
    XcbReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        x_->get(), xcb_get_window_attributes(x_->get(), window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so a mapped window inside
    // an unmapped frame gives false.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Probe::withdrawn(xcb_window_t window) {
    auto* c = x_->get();
    const xcb_atom_t wmState = x_->atom("WM_STATE");
    XcbReply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 1), nullptr));
    // The first 32-bit word of WM_STATE is the state: 0 is Withdrawn, 1 Normal, 3 Iconic. A
    // minimized window is unmapped but has 3, so it still counts as managed and not as withdrawn.
    const bool managed = state && xcb_get_property_value_length(state.get()) >= 4 &&
                         *static_cast<const uint32_t*>(xcb_get_property_value(state.get())) != 0;
    return !viewable(window) && !managed;
}

bool X11Probe::pointerGrabbed() {
    auto* c = x_->get();
    // The core protocol has no request that tells who holds the pointer, so the probe tries to
    // take it and reads the refusal.
    XcbReply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, x_->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
        // A successful grab would keep the pointer from everyone else, so it is given back at
        // once; the flush is needed because xcb only queues the request.
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    // Other refusals, such as a frozen pointer, and a missing reply give false.
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

bool X11Probe::focused(xcb_window_t window) {
    return x_->inputFocus() == window;
}

std::optional<std::pair<int, int>> X11Probe::frameTopLeft(xcb_window_t window) {
    auto* c = x_->get();
    // Translating the window's point (0, 0) to the root gives its place on the screen however
    // deeply it is nested.
    XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, x_->root(), 0, 0), nullptr));
    if (!position) {
        return std::nullopt;
    }
    int left = 0, top = 0;
    XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // The property is four 32-bit numbers, 16 bytes, in the order left, right, top, bottom. A
    // window at (105, 130) with extents 5, 5, 30, 5 has its frame at (100, 100). Without the
    // property the extents stay 0.
    if (extents && xcb_get_property_value_length(extents.get()) == 16) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
        left = static_cast<int>(values[0]);
        top = static_cast<int>(values[2]);
    }
    return std::pair{position->dst_x - left, position->dst_y - top};
}

int X11Probe::frameBottom(xcb_window_t window) {
    auto* c = x_->get();
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    int top = 0, bottom = 0;
    XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (extents && xcb_get_property_value_length(extents.get()) == 16) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
        top = static_cast<int>(values[2]);
        bottom = static_cast<int>(values[3]);
    }
    // With a top of 30, a height of 350 and a bottom of 5 this is 385. It is a distance, so the
    // frame's y from frameTopLeft() must be added for a screen position. Without geometry the
    // height counts as 0.
    return top + (geometry ? geometry->height : 0) + bottom;
}

std::vector<std::string> X11Probe::atoms(xcb_window_t window, const std::string& property) {
    auto* c = x_->get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_->atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr));
    // A property that is not set comes back with format 0, so it gives an empty list.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 12 bytes are 3 atoms.
    return x_->atomNames(
        std::vector<xcb_atom_t>(values, values + xcb_get_property_value_length(reply.get()) / 4));
}

void X11Probe::countMaps(xcb_window_t window) {
    counted_ = window;
    maps_ = 0;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Event masks are kept for each client, so this leaves the selections of the program and the
    // window manager alone.
    xcb_change_window_attributes(x_->get(), window, XCB_CW_EVENT_MASK, &mask);
    // Without the flush the subscription could wait in the buffer while the window is mapped, and
    // that map would be missed.
    xcb_flush(x_->get());
}

int X11Probe::maps() {
    // Polling does not block: only events that have already arrived are counted, so a caller
    // expecting a map should ask repeatedly. Events of other kinds are taken off the queue and
    // dropped.
    while (auto* raw = xcb_poll_for_event(x_->get())) {
        XcbReply<xcb_generic_event_t> event(raw);
        // The top bit marks events sent by another client, so it is masked off before comparing.
        // The window check leaves out maps of a window counted earlier, whose subscription
        // remains.
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
            reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window == counted_) {
            ++maps_;
        }
    }
    return maps_;
}

std::optional<pid_t> X11Probe::clipboardOwnerProcess() {
    auto* c = x_->get();
    platform::XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, x_->atom("CLIPBOARD")), nullptr));
    if (!owner || owner->owner == XCB_NONE) {
        return std::nullopt;
    }
    // The X-Resource extension accepts any resource of a client as its name, so the owner's window
    // is enough to find the process.
    xcb_res_client_id_spec_t spec{owner->owner, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    platform::XcbReply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!ids) {
        return std::nullopt;
    }
    for (auto id = xcb_res_query_client_ids_ids_iterator(ids.get()); id.rem > 0;
         xcb_res_client_id_value_next(&id)) {
        // The length is in 32-bit words, and a process id is exactly one.
        if (xcb_res_client_id_value_value_length(id.data) == 1) {
            return static_cast<pid_t>(*xcb_res_client_id_value_value(id.data));
        }
    }
    return std::nullopt;
}

}  // namespace tavelo::test
