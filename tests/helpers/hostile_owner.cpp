// SPDX-License-Identifier: GPL-3.0-or-later
// A client of the X server that misbehaves with the CLIPBOARD selection, by fault or on purpose:
//   hostile_owner endless            owns it and answers for the text with an INCR transfer
//                                    that never ends, a chunk of 256 KiB after each deletion
//   hostile_owner trickle MS         an INCR transfer of one byte every MS milliseconds
//   hostile_owner flood COUNT        offers COUNT made-up types
//   hostile_owner flap RATE SECONDS  takes and lets go of it RATE times a second, SECONDS long
//   hostile_owner forge TEXT         owns nothing: when another client takes the selection, it
//                                    answers for that owner, writing TEXT into every property
//                                    the fixed names of other programs' requests may have on
//                                    every window it knows, as a SelectionNotify with the new
//                                    owner's time
// Prints "ready" once it owns the selection (forge: once it watches), and, for the transfers,
// "chunks N" each second it sent some, N in all. Ends when stopped (flap: when done).
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void notify(xcb_connection_t* c, const xcb_selection_request_event_t& request,
            xcb_atom_t property) {
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&answer));
}

struct Atoms {
    xcb_atom_t clipboard, targets, utf8, incr;
};

int flap(xcb_connection_t* c, xcb_window_t window, const Atoms& atoms, int rate, int seconds) {
    say("ready");
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto period = std::chrono::microseconds(1000000 / rate);
    long changes = 0;
    for (auto next = Clock::now(); Clock::now() < end; next += period) {
        xcb_set_selection_owner(c, window, atoms.clipboard, XCB_CURRENT_TIME);
        xcb_set_selection_owner(c, XCB_NONE, atoms.clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
        ++changes;
        std::this_thread::sleep_until(next);
        // What others asked of the short-lived owner is left unanswered.
        while (auto* event = xcb_poll_for_event(c)) {
            std::free(event);
        }
    }
    say("flapped " + std::to_string(changes));
    return 0;
}

int forge(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, const std::string& text) {
    const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_window_t watcher = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, watcher, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(c, watcher, atoms.clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // Every window made from now on, as a client watching the root window learns of them.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    std::vector<xcb_window_t> windows;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree != nullptr) {
        const auto* children = xcb_query_tree_children(tree);
        windows.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    std::vector<xcb_atom_t> properties;
    for (int i = 0; i < 8; ++i) {
        properties.push_back(intern(c, "TAVELO_TEXT_" + std::to_string(i)));
    }
    xcb_flush(c);
    say("ready");
    // A new owner's time, answered for a moment later, once the reader has made its window for
    // the answer and asked.
    std::optional<std::pair<xcb_timestamp_t, Clock::time_point>> pending;
    const auto answerForTheOwner = [&](xcb_timestamp_t time) {
        for (const auto window : windows) {
            for (const auto property : properties) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, atoms.utf8, 8,
                                    static_cast<uint32_t>(text.size()), text.data());
                xcb_selection_request_event_t request{};
                request.time = time;
                request.requestor = window;
                request.selection = atoms.clipboard;
                request.target = atoms.utf8;
                notify(c, request, property);
            }
        }
        xcb_flush(c);
        say("forged");
    };
    for (;;) {
        if (pending && Clock::now() >= pending->second) {
            answerForTheOwner(pending->first);
            pending.reset();
        }
        auto* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            if (xcb_connection_has_error(c)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            windows.push_back(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
        } else if (type == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto& change = *reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (change.owner != XCB_NONE) {
                pending.emplace(change.selection_timestamp,
                                Clock::now() + std::chrono::milliseconds(50));
            }
        }
        std::free(event);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostile_owner endless|trickle MS|flood N|flap R S|forge T\n");
        return 2;
    }
    const std::string mode = argv[1];
    const long value = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Atoms atoms{intern(c, "CLIPBOARD"), intern(c, "TARGETS"), intern(c, "UTF8_STRING"),
                      intern(c, "INCR")};
    if (mode == "forge" && argc > 2) {
        return forge(c, screen->root, atoms, argv[2]);
    }
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (mode == "flap" && argc > 3) {
        return flap(c, window, atoms, static_cast<int>(value), std::atoi(argv[3]));
    }
    std::vector<xcb_atom_t> offered{atoms.targets, atoms.utf8};
    if (mode == "flood") {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        const std::string prefix = "MADE_UP_" + std::to_string(::getpid()) + "_";
        for (long i = 0; i < value; ++i) {
            const std::string name = prefix + std::to_string(i);
            cookies.push_back(
                xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()));
        }
        for (const auto cookie : cookies) {
            auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
            if (reply != nullptr) {
                offered.push_back(reply->atom);
                std::free(reply);
            }
        }
    } else if (mode != "endless" && mode != "trickle") {
        return 2;
    }
    xcb_set_selection_owner(c, window, atoms.clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    say("ready");

    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
    };
    std::optional<Transfer> transfer;
    long chunks = 0;
    auto lastSaid = Clock::now();
    const std::string chunk(mode == "trickle" ? 1 : 256 * 1024, 'e');
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (request.target == atoms.targets) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    XCB_ATOM_ATOM, 32, static_cast<uint32_t>(offered.size()),
                                    offered.data());
                notify(c, request, request.property);
            } else if (request.target == atoms.utf8 && mode != "flood") {
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = 1 << 20;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    atoms.incr, 32, 1, &size);
                notify(c, request, request.property);
                transfer = Transfer{request.requestor, request.property};
            } else {
                notify(c, request, XCB_ATOM_NONE);
            }
            xcb_flush(c);
        } else if (type == XCB_PROPERTY_NOTIFY && transfer) {
            const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change.window == transfer->requestor && change.atom == transfer->property &&
                change.state == XCB_PROPERTY_DELETE) {
                if (mode == "trickle") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(value));
                }
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor,
                                    transfer->property, atoms.utf8, 8,
                                    static_cast<uint32_t>(chunk.size()), chunk.data());
                xcb_flush(c);
                ++chunks;
            }
        }
        std::free(event);
        if (Clock::now() - lastSaid >= std::chrono::seconds(1)) {
            lastSaid = Clock::now();
            say("chunks " + std::to_string(chunks));
        }
    }
    return 0;
}
