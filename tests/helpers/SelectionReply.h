// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Answers a SelectionRequest the way a simple clipboard owner does, for the test and benchmark
// helpers that stand in for another application.
#include <xcb/xcb.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavelo::helpers {

// `offered` is the TARGETS list (TARGETS first); UTF8_STRING gets `text`, any other offered
// target the bytes "secret", anything else is refused.
inline void answerSelectionRequest(xcb_connection_t* c,
                                   const xcb_selection_request_event_t& request,
                                   const std::vector<xcb_atom_t>& offered, xcb_atom_t targets,
                                   xcb_atom_t utf8, std::string_view text) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = request.property;
    const bool isOffered =
        std::find(offered.begin(), offered.end(), request.target) != offered.end();
    if (request.target == targets) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            XCB_ATOM_ATOM, 32, static_cast<uint32_t>(offered.size()),
                            offered.data());
    } else if (request.target == utf8 && isOffered) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8, 8,
                            static_cast<uint32_t>(text.size()), text.data());
    } else if (isOffered) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            request.target, 8, 6, "secret");
    } else {
        notify.property = XCB_ATOM_NONE;
    }
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

}  // namespace tavelo::helpers
