// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11WindowSystem.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>
#include <vector>

namespace tavelo::platform {
namespace {

constexpr uint32_t kWmStateIconic = 3;
constexpr std::chrono::milliseconds kReleaseCheckInterval{50};
// How long after a map the window manager may take to frame and place the window.
constexpr std::chrono::milliseconds kSettleLimit{1000};
// A window manager may drop an activation that comes while it is still mapping the window.
constexpr std::chrono::milliseconds kActivationRetry{150};
// How long a window manager may take to map a window before the map is asked for again.
constexpr std::chrono::milliseconds kMapCheck{400};

// _MOTIF_WM_HINTS: the functions and decorations the window manager should offer.
struct MotifHints {
    uint32_t flags, functions, decorations;
    int32_t inputMode;
    uint32_t status;
};
constexpr uint32_t kMotifFunctions = 1 << 0;
constexpr uint32_t kMotifDecorations = 1 << 1;
constexpr uint32_t kMotifMove = 1 << 2;
constexpr uint32_t kMotifClose = 1 << 5;
constexpr uint32_t kMotifBorder = 1 << 1;
constexpr uint32_t kMotifTitle = 1 << 3;
constexpr uint32_t kMotifMenu = 1 << 4;

}  // namespace

std::unique_ptr<X11WindowSystem> X11WindowSystem::create(const char* displayName) {
    auto connection = X11Connection::open(displayName);
    if (!connection) {
        return nullptr;
    }
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(connection)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<X11Connection> connection)
    : x_(std::move(connection)), notifier_(x_->fileDescriptor(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { processEvents(); });
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    releaseCheck_.setSingleShot(true);
    releaseCheck_.setInterval(kReleaseCheckInterval);
    QObject::connect(&releaseCheck_, &QTimer::timeout, [this] { reportMoveWhenReleased(); });
    activationRetry_.setSingleShot(true);
    activationRetry_.setInterval(kActivationRetry);
    QObject::connect(&activationRetry_, &QTimer::timeout, [this] {
        for (auto& [window, state] : windows_) {
            if (state.mapped && !state.focusedSinceMap && state.activationPending) {
                state.activationPending = false;
                requestActivation(*x_, window);
            }
        }
    });
    mapCheck_.setSingleShot(true);
    mapCheck_.setInterval(kMapCheck);
    QObject::connect(&mapCheck_, &QTimer::timeout, [this] {
        processEvents();
        for (auto& [window, state] : windows_) {
            if (state.wanted && !state.mapped) {
                xcb_map_window(x_->get(), window);
            }
        }
        xcb_flush(x_->get());
    });
    settleLimit_.setSingleShot(true);
    settleLimit_.setInterval(kSettleLimit);
    QObject::connect(&settleLimit_, &QTimer::timeout, [this] {
        // The window manager would not put the frame where it was asked: where it is now is its
        // own choice, not a move of the user's.
        for (auto& [window, state] : windows_) {
            if (state.intended && state.mapped) {
                state.intended.reset();
                state.reported = frameTopLeft(window, state);
            }
        }
    });
}

X11WindowSystem::~X11WindowSystem() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    notifier_.setEnabled(false);
}

bool X11WindowSystem::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) {
        return false;
    }
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    const auto found = windows_.find(focus->event);
    return found != windows_.end() && !found->second.wanted;
}

X11WindowSystem::Watched* X11WindowSystem::watched(xcb_window_t window) {
    if (auto found = windows_.find(window); found != windows_.end()) {
        return &found->second;
    }
    for (auto& [client, state] : windows_) {
        if (state.frame == window) {
            return &state;
        }
    }
    return nullptr;
}

void X11WindowSystem::prepareFloatingWindow(NativeWindow native, Events events) {
    auto* c = x_->get();
    const auto window = static_cast<xcb_window_t>(native);
    windows_[window].events = std::move(events);
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    // An empty title: toolkits fill an empty one with the program's name.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x_->atom("_NET_WM_NAME"),
                        x_->atom("UTF8_STRING"), 8, 0, "");
    // Moved and closed, nothing else: no resizing, minimising or maximising where the window
    // manager honours these.
    const MotifHints hints{kMotifFunctions | kMotifDecorations, kMotifMove | kMotifClose,
                           kMotifBorder | kMotifTitle | kMotifMenu, 0, 0};
    const xcb_atom_t motif = x_->atom("_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, &hints);
    setStates(window);
}

void X11WindowSystem::forgetWindow(NativeWindow window) {
    windows_.erase(static_cast<xcb_window_t>(window));
}

void X11WindowSystem::willHide(NativeWindow window) {
    if (auto* state = watched(static_cast<xcb_window_t>(window))) {
        state->wanted = false;
    }
}

void X11WindowSystem::withdraw(xcb_window_t window) {
    // As a toolkit withdraws a window: unmapped, and the window manager told so.
    xcb_unmap_window(x_->get(), window);
    xcb_unmap_notify_event_t unmap{};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = x_->root();
    unmap.window = window;
    x_->sendToWindowManager(&unmap);
}

void X11WindowSystem::willShow(NativeWindow native) {
    const auto window = static_cast<xcb_window_t>(native);
    if (auto* state = watched(window)) {
        state->wanted = true;
        mapCheck_.start();
    }
    setStates(window);
}

void X11WindowSystem::setStates(xcb_window_t window) {
    auto* c = x_->get();
    // Window managers drop the states when a window is withdrawn: given anew before every map.
    const xcb_atom_t stateAtom = x_->atom("_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    XcbReply<xcb_get_property_reply_t> current(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (current && current->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / 4);
    }
    for (const char* name :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY"}) {
        const xcb_atom_t state = x_->atom(name);
        if (std::find(states.begin(), states.end(), state) == states.end()) {
            states.push_back(state);
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    if (auto* state = watched(window); state != nullptr && !state->extents) {
        requestExtents(window);
    }
    xcb_flush(c);
}

void X11WindowSystem::showOnAllDesktops(xcb_window_t window) {
    // Asked of the window manager once it manages the window: some, given the property before
    // the map, lose track of the window's later unmaps.
    // All desktops; the source is a pager-like tool acting for the user.
    x_->askWindowManager(window, "_NET_WM_DESKTOP", {0xFFFFFFFF, 2});
}

void X11WindowSystem::keepOutOfTaskbar(xcb_window_t window) {
    // Given as a property before the map, which a window manager may read before the property
    // is there: asked for again, the way for a managed window. Adding a state it has is no harm.
    // Add both states; the source is a pager-like tool acting for the user.
    x_->askWindowManager(
        window, "_NET_WM_STATE",
        {1, x_->atom("_NET_WM_STATE_SKIP_TASKBAR"), x_->atom("_NET_WM_STATE_SKIP_PAGER"), 2});
}

void X11WindowSystem::requestExtents(xcb_window_t window) {
    x_->askWindowManager(window, "_NET_REQUEST_FRAME_EXTENTS", {});
    xcb_flush(x_->get());
}

void X11WindowSystem::readExtents(xcb_window_t window, Watched& state) {
    auto* c = x_->get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // Window managers clear or zero the property of a window they no longer manage: once known,
    // the extents change only while the window is mapped.
    if (state.extents && !state.mapped) {
        return;
    }
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        state.extents =
            FrameExtents{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
        if (state.placedWith && *state.placedWith != *state.extents) {
            state.placedWith = state.extents;
            state.frameChanged = true;
        }
    }
}

WindowSystem::FrameExtents X11WindowSystem::frameExtents(NativeWindow native) {
    const auto* state = watched(static_cast<xcb_window_t>(native));
    // Only what the events have told: the same answer all through one placing.
    return state != nullptr ? state->extents.value_or(FrameExtents{}) : FrameExtents{};
}

void X11WindowSystem::placeFrame(NativeWindow native, PixelPoint frameTopLeft) {
    const auto window = static_cast<xcb_window_t>(native);
    auto* state = watched(window);
    if (state == nullptr) {
        return;
    }
    const FrameExtents extents = frameExtents(native);
    state->intended = frameTopLeft;
    state->placedWith = extents;
    state->corrected = false;
    state->movePending = false;
    const int32_t position[] = {frameTopLeft.x + extents.left, frameTopLeft.y + extents.top};
    xcb_configure_window(x_->get(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    xcb_flush(x_->get());
}

void X11WindowSystem::watchFrame(xcb_window_t window, Watched& state) {
    auto* c = x_->get();
    state.frame = XCB_NONE;
    // The window manager's top-level: the ancestor that is a child of the root.
    for (xcb_window_t current = window;;) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree || tree->parent == XCB_NONE) {
            return;
        }
        if (tree->parent == tree->root) {
            if (current != window) {
                state.frame = current;
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, current, XCB_CW_EVENT_MASK, &mask);
            }
            return;
        }
        current = tree->parent;
    }
}

std::optional<WindowSystem::PixelPoint> X11WindowSystem::frameTopLeft(xcb_window_t window,
                                                                      const Watched& state) {
    auto* c = x_->get();
    XcbReply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, x_->root(), 0, 0), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const FrameExtents extents = state.extents.value_or(FrameExtents{});
    return PixelPoint{reply->dst_x - extents.left, reply->dst_y - extents.top};
}

void X11WindowSystem::settle(xcb_window_t window, Watched& state) {
    // Framing is done once the window is in a frame and the frame's size is known; without a
    // window manager there is nothing to wait for.
    const bool framed = state.frame != XCB_NONE && state.extents;
    const bool windowManager = x_->windowManagerRunning();
    if (windowManager && !framed) {
        return;
    }
    const auto frame = frameTopLeft(window, state);
    if (!frame) {
        return;
    }
    if (*frame != *state.intended && !state.corrected) {
        // The extents differed from those known before the map: put the client again.
        state.corrected = true;
        const FrameExtents extents = *state.extents;
        const int32_t position[] = {state.intended->x + extents.left,
                                    state.intended->y + extents.top};
        xcb_configure_window(x_->get(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                             position);
        return;
    }
    if (*frame == *state.intended || state.corrected) {
        state.intended.reset();
        state.reported = frame;
    }
}

void X11WindowSystem::positionChanged(xcb_window_t window, Watched& state) {
    if (!state.mapped || state.iconic) {
        return;
    }
    if (state.intended) {
        settle(window, state);
        return;
    }
    const auto frame = frameTopLeft(window, state);
    if (frame == state.reported) {
        return;
    }
    // A move the user makes holds a mouse button (a drag) or the keyboard (a window manager's
    // keyboard move); anything else is the window manager adjusting the window, not a place
    // the user chose.
    if (state.movePending || state.grabbed || buttonHeld()) {
        state.movePending = true;
        reportMoveWhenReleased();
    } else {
        state.reported = frame;
    }
}

bool X11WindowSystem::buttonHeld() {
    auto* c = x_->get();
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr));
    constexpr uint16_t kButtons =
        XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    return pointer && (pointer->mask & kButtons) != 0;
}

void X11WindowSystem::reportMoveWhenReleased() {
    for (auto& [window, state] : windows_) {
        if (!state.movePending) {
            continue;
        }
        // Still dragging: the place is reported where the drag ends.
        if (state.grabbed || buttonHeld()) {
            releaseCheck_.start();
            return;
        }
        state.movePending = false;
        if (!state.mapped || state.iconic) {
            continue;
        }
        const auto frame = frameTopLeft(window, state);
        if (frame && frame != state.reported) {
            state.reported = frame;
            if (state.events.moved) {
                state.events.moved(*frame);
            }
        }
    }
}

bool X11WindowSystem::focusInside(xcb_window_t window) {
    auto* c = x_->get();
    const xcb_window_t focus = x_->inputFocus();
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == x_->root()) {
        return false;
    }
    // The focus on the window or inside it; or on the window manager's frame around it, which
    // some take the focus on while the user drags the title bar.
    const auto path = [&](xcb_window_t from) {
        std::vector<xcb_window_t> windows;
        for (xcb_window_t current = from; current != XCB_NONE && current != x_->root();) {
            windows.push_back(current);
            XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
            if (!tree) {
                break;
            }
            current = tree->parent;
        }
        return windows;
    };
    const auto aboveFocus = path(focus);
    const auto aboveWindow = path(window);
    return std::find(aboveFocus.begin(), aboveFocus.end(), window) != aboveFocus.end() ||
           std::find(aboveWindow.begin(), aboveWindow.end(), focus) != aboveWindow.end();
}

void X11WindowSystem::processEvents() {
    auto* c = x_->get();
    while (auto* raw = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> event(raw);
        handle(*event);
    }
    // Decided on the state after every event at hand: a hide and a quick show again explain a
    // FocusOut that came before them.
    for (auto& [window, state] : windows_) {
        if (state.frameChanged && state.mapped) {
            state.frameChanged = false;
            if (state.events.frameChanged) {
                state.events.frameChanged();
            }
        }
        if (state.lossPending && state.mapped && !state.grabbed) {
            state.lossPending = false;
            if (!focusInside(window) && state.events.focusLost) {
                state.events.focusLost();
            }
        }
    }
    xcb_flush(c);
}

void X11WindowSystem::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
        case XCB_FOCUS_IN: {
            const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            auto* state = watched(focus.event);
            if (state == nullptr || focus.detail == XCB_NOTIFY_DETAIL_POINTER) {
                return;
            }
            if (focus.mode == XCB_NOTIFY_MODE_GRAB) {
                return;
            }
            // The focus came (back) to the window: whatever grab there is, it is not moving it.
            state->grabbed = false;
            state->focusedSinceMap = true;
            state->activationPending = false;
            state->lossPending = false;
            reportMoveWhenReleased();
            return;
        }
        case XCB_FOCUS_OUT: {
            const auto& focus = reinterpret_cast<const xcb_focus_out_event_t&>(event);
            auto* state = watched(focus.event);
            if (state == nullptr || focus.detail == XCB_NOTIFY_DETAIL_POINTER ||
                focus.detail == XCB_NOTIFY_DETAIL_INFERIOR) {
                return;
            }
            if (focus.mode == XCB_NOTIFY_MODE_GRAB) {
                // The keyboard is grabbed (a window manager moving the window): no loss.
                state->grabbed = true;
                return;
            }
            state->grabbed = focus.mode == XCB_NOTIFY_MODE_WHILE_GRABBED;
            if (state->focusedSinceMap) {
                state->lossPending = true;
            }
            reportMoveWhenReleased();
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (auto found = windows_.find(map.window); found != windows_.end()) {
                auto& state = found->second;
                if (!state.wanted) {
                    withdraw(map.window);  // a late map of a window hidden since
                    return;
                }
                state.mapped = true;
                state.iconic = false;
                state.grabbed = false;
                state.focusedSinceMap = false;
                state.lossPending = false;
                watchFrame(map.window, state);
                readExtents(map.window, state);
                showOnAllDesktops(map.window);
                keepOutOfTaskbar(map.window);
                if (state.activationPending) {
                    requestActivation(*x_, map.window);
                    activationRetry_.start();
                }
                if (state.intended) {
                    settleLimit_.start();
                    settle(map.window, state);
                } else {
                    state.reported = frameTopLeft(map.window, state);
                }
            }
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& unmap = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (auto found = windows_.find(unmap.window); found != windows_.end()) {
                found->second.mapped = false;
                found->second.focusedSinceMap = false;
                found->second.lossPending = false;
                found->second.movePending = false;
            }
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& reparent = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (auto found = windows_.find(reparent.window); found != windows_.end()) {
                watchFrame(reparent.window, found->second);
                positionChanged(reparent.window, found->second);
            }
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            for (auto& [window, state] : windows_) {
                if (configure.window == window || configure.window == state.frame) {
                    positionChanged(window, state);
                    return;
                }
            }
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            auto found = windows_.find(property.window);
            if (found == windows_.end()) {
                return;
            }
            auto& state = found->second;
            if (property.atom == x_->atom("_NET_FRAME_EXTENTS")) {
                readExtents(property.window, state);
                if (state.intended && state.mapped) {
                    settle(property.window, state);
                } else if (state.mapped) {
                    state.reported = frameTopLeft(property.window, state);  // no move
                }
            } else if (property.atom == x_->atom("WM_STATE")) {
                auto* c = x_->get();
                const xcb_atom_t wmState = x_->atom("WM_STATE");
                XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                    c, xcb_get_property(c, 0, property.window, wmState, wmState, 0, 2), nullptr));
                const bool iconic = reply && reply->format == 32 &&
                                    xcb_get_property_value_length(reply.get()) >= 4 &&
                                    *static_cast<const uint32_t*>(
                                        xcb_get_property_value(reply.get())) == kWmStateIconic;
                if (iconic && !state.iconic) {
                    state.iconic = true;
                    state.movePending = false;
                    if (state.events.iconified) {
                        state.events.iconified();
                    }
                }
                state.iconic = iconic;
            }
            return;
        }
        default:
            return;
    }
}

void X11WindowSystem::activate(NativeWindow native) {
    const auto window = static_cast<xcb_window_t>(native);
    auto* state = watched(window);
    if (state == nullptr || state->mapped) {
        requestActivation(*x_, window);
        return;
    }
    // Asked once the window manager has mapped it, and once more if the focus has not come.
    state->activationPending = true;
}

void requestActivation(X11Connection& x, xcb_window_t window) {
    auto* c = x.get();
    // The source is a pager-like tool acting for the user.
    x.askWindowManager(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME});
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
}

bool X11WindowSystem::translucentWindows() {
    X11Connection& x = *x_;
    const auto selection = x.atom("_NET_WM_CM_S" + std::to_string(x.screenNumber()));
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace tavelo::platform
