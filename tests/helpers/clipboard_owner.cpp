// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the CLIPBOARD selection like another application would, with control over what it
// offers:  clipboard_owner [--target NAME]... [--text TEXT] [--latin1 TEXT] [--hang]
//                          [--answer-once-replaced] [--slow-targets] [--slow-text MS]
//                          [--incr BYTES [--overwrite-chunk N]]
// --target adds a target to TARGETS (answered with "secret"); --text offers UTF8_STRING;
// --latin1 offers only STRING, the text in ISO 8859-1 as older programs do; --hang takes the
// selection and never answers a request; --answer-once-replaced holds the requests for the text
// (printing "asked" at the first) until another client has taken the selection, then answers
// them, as a slow owner does that a new copy overtakes; --slow-targets prints "asked" when it is
// asked for TARGETS, then answers a second later and prints "answered"; --slow-text answers for
// the text MS milliseconds after it is asked; --incr sends the text in
// INCR chunks of BYTES, each once the reader has deleted the one before, and with
// --overwrite-chunk writes chunk N (N > 0; the chunk after the last is the empty one that ends
// the transfer) at once after chunk N - 1, before the reader could take that one, in its first
// transfer: as xclip does when another reader's deletion reaches it. Prints "ready" once it owns
// the selection and exits when it loses it, once it has answered.
#include <xcb/xcb.h>

#include "SelectionReply.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> extraTargets;
    const char* text = nullptr;
    std::string latin1;
    bool hang = false;
    bool answerOnceReplaced = false;
    bool slowTargets = false;
    long slowTextMs = 0;
    std::size_t chunkBytes = 0;
    std::size_t overwrittenChunk = SIZE_MAX;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--target") == 0 && i + 1 < argc) {
            extraTargets.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
            text = argv[++i];
        } else if (std::strcmp(argv[i], "--latin1") == 0 && i + 1 < argc) {
            // From the UTF-8 of the command line to one byte per character (all below U+0100).
            for (const char* p = argv[++i]; *p != '\0'; ++p) {
                const auto c = static_cast<unsigned char>(*p);
                if (c < 0x80) {
                    latin1 += static_cast<char>(c);
                } else if ((c & 0xE0) == 0xC0 && p[1] != '\0') {
                    latin1 += static_cast<char>(((c & 0x1F) << 6) | (p[1] & 0x3F));
                    ++p;
                }
            }
        } else if (std::strcmp(argv[i], "--hang") == 0) {
            hang = true;
        } else if (std::strcmp(argv[i], "--answer-once-replaced") == 0) {
            answerOnceReplaced = true;
        } else if (std::strcmp(argv[i], "--slow-targets") == 0) {
            slowTargets = true;
        } else if (std::strcmp(argv[i], "--slow-text") == 0 && i + 1 < argc) {
            slowTextMs = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--incr") == 0 && i + 1 < argc) {
            chunkBytes = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--overwrite-chunk") == 0 && i + 1 < argc) {
            overwrittenChunk = std::strtoul(argv[++i], nullptr, 10);
        }
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targetsAtom = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    std::vector<xcb_atom_t> offered{targetsAtom};
    if (text != nullptr) {
        offered.push_back(utf8);
    }
    if (!latin1.empty()) {
        offered.push_back(XCB_ATOM_STRING);
    }
    for (const auto& name : extraTargets) {
        offered.push_back(intern(c, name));
    }
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);

    // The INCR transfer under way: to whom, and the next chunk.
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        std::size_t next;
    };
    std::optional<Transfer> transfer;
    const std::string_view whole = text != nullptr ? text : "";
    const auto sendChunk = [&](Transfer& to) {
        const std::size_t start = std::min(to.next * chunkBytes, whole.size());
        const std::size_t length = std::min(chunkBytes, whole.size() - start);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, to.requestor, to.property, utf8, 8,
                            static_cast<uint32_t>(length), whole.data() + start);
        ++to.next;
        return length > 0;
    };
    const auto answer = [&](const xcb_selection_request_event_t& request) {
        if (chunkBytes > 0 && request.target == utf8) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
            const auto size = static_cast<uint32_t>(whole.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                intern(c, "INCR"), 32, 1, &size);
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request.time;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = request.property;
            xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(c);
            transfer = Transfer{request.requestor, request.property, 0};
        } else if (request.target == XCB_ATOM_STRING && !latin1.empty()) {
            tavelo::helpers::answerSelectionRequest(c, request, offered, targetsAtom,
                                                    XCB_ATOM_STRING, latin1);
        } else {
            tavelo::helpers::answerSelectionRequest(c, request, offered, targetsAtom, utf8,
                                                    text != nullptr ? text : "");
        }
    };
    const auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    std::vector<xcb_selection_request_event_t> held;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            for (const auto& request : held) {
                answer(request);
            }
            // Handled before we go: the server drops what a client that closed had still queued.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            break;
        }
        if (type == XCB_PROPERTY_NOTIFY && transfer) {
            const auto& notify = *reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify.window == transfer->requestor && notify.atom == transfer->property &&
                notify.state == XCB_PROPERTY_DELETE) {
                bool more = sendChunk(*transfer);
                if (more && transfer->next == overwrittenChunk) {
                    overwrittenChunk = SIZE_MAX;  // once, as another reader's deletion comes
                    more = sendChunk(*transfer);
                }
                xcb_flush(c);
                if (!more) {
                    transfer.reset();
                }
            }
        }
        if (type == XCB_SELECTION_REQUEST && !hang) {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (answerOnceReplaced && request.target != targetsAtom) {
                if (held.empty()) {
                    say("asked");
                }
                held.push_back(request);
            } else if (slowTargets && request.target == targetsAtom) {
                say("asked");
                std::this_thread::sleep_for(std::chrono::seconds(1));
                answer(request);
                xcb_flush(c);
                say("answered");
            } else {
                if (slowTextMs > 0 && request.target != targetsAtom) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(slowTextMs));
                }
                answer(request);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
