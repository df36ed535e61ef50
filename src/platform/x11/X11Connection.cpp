// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Connection.h"

#include <algorithm>

namespace tavelo::platform {

std::unique_ptr<X11Connection> X11Connection::open(const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error state is what tells, and the
    // object must still be released with xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The server lists its screens in order, so the wanted one is reached by stepping: for display
    // ":0.1" screenNumber is 1 and the loop steps once. Running out of screens leaves rem at 0,
    // which is checked next.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(
        new X11Connection(connection, screens.data, screenNumber));
}

X11Connection::~X11Connection() {
    xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    if (const auto found = atoms_.find(name); found != atoms_.end()) {
        return found->second;
    }
    // The 0 makes the server create the atom if it does not exist yet, so XCB_ATOM_NONE here means
    // the request failed. A failure is not cached, and the next call asks again.
    const auto cookie =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data());
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (atom != XCB_ATOM_NONE) {
        atoms_.emplace(std::string(name), atom);
        names_.emplace(atom, std::string(name));
    }
    return atom;
}

std::vector<std::string> X11Connection::atomNames(const std::vector<xcb_atom_t>& atoms) {
    std::map<xcb_atom_t, xcb_get_atom_name_cookie_t> asked;
    for (const auto atom : atoms) {
        if (atom != XCB_ATOM_NONE && !names_.contains(atom) && !asked.contains(atom)) {
            asked.emplace(atom, xcb_get_atom_name(connection_, atom));
        }
    }
    // Names learnt so are not kept: another client may make up any number of them.
    std::map<xcb_atom_t, std::string> learnt;
    for (const auto& [atom, cookie] : asked) {
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection_, cookie, nullptr));
        if (reply) {
            learnt.emplace(
                atom,
                std::string(xcb_get_atom_name_name(reply.get()),
                            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))));
        }
    }
    std::vector<std::string> names;
    names.reserve(atoms.size());
    for (const auto atom : atoms) {
        if (const auto known = names_.find(atom); known != names_.end()) {
            names.push_back(known->second);
        } else if (const auto found = learnt.find(atom); found != learnt.end()) {
            names.push_back(found->second);
        } else {
            names.emplace_back();
        }
    }
    return names;
}

xcb_window_t X11Connection::createHelperWindow(uint32_t eventMask) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &eventMask);
    return window;
}

xcb_window_t X11Connection::inputFocus() {
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply ? reply->focus : xcb_window_t{XCB_NONE};
}

bool X11Connection::windowManagerRunning() {
    const auto cookie = xcb_get_property(connection_, 0, root(), atom("_NET_SUPPORTING_WM_CHECK"),
                                         XCB_ATOM_WINDOW, 0, 1);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    // The length is in bytes, so 4 means exactly one 32-bit window id. A missing property has
    // length 0.
    return reply && xcb_get_property_value_length(reply.get()) == 4;
}

void X11Connection::askWindowManager(xcb_window_t window, std::string_view type,
                                     std::initializer_list<uint32_t> values) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    // The message was zeroed above, so with two values the last three words are sent as 0. Values
    // past the fifth are dropped, since the message has room for five.
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), 5), message.data.data32);
    sendToWindowManager(&message);
}

void X11Connection::sendToWindowManager(const void* event) {
    // xcb copies a full 32 bytes from `event`, so it must point to a complete X event and not to a
    // shorter structure.
    xcb_send_event(connection_, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   static_cast<const char*>(event));
}

}  // namespace tavelo::platform
