// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11HotKey.h"

#include <X11/keysym.h>

#include <set>

#include "platform/x11/X11Keyboard.h"

namespace tavelo::platform {
namespace {

xcb_keysym_t keySymbolFor(KeyName key) {
    switch (key) {
        case KeyName::V:
            return XK_v;
    }
    return XK_VoidSymbol;
}

}  // namespace

std::unique_ptr<X11HotKey> X11HotKey::create(Log& log, const char* displayName) {
    auto connection = X11Connection::open(displayName);
    if (!connection) {
        return nullptr;
    }
    return std::unique_ptr<X11HotKey>(new X11HotKey(std::move(connection), log));
}

X11HotKey::X11HotKey(std::unique_ptr<X11Connection> connection, Log& log)
    : x_(std::move(connection)), log_(log), notifier_(x_->fileDescriptor(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { processEvents(); });
}

X11HotKey::~X11HotKey() {
    for (const auto& [code, modifiers] : grabs_) {
        xcb_ungrab_key(x_->get(), code, x_->root(), modifiers);
    }
    xcb_flush(x_->get());
}

bool X11HotKey::registerHotKey(KeyCombination combination, std::function<void()> onPress) {
    // Stored before the grabs are made, because processEvents() at the end of this method may
    // already have a press to deliver.
    onPress_ = std::move(onPress);
    X11Keyboard keyboard(*x_);
    const auto codes = keyboard.keyCodes(keySymbolFor(combination.key));
    uint16_t modifiers = 0;
    if (combination.modifiers & kPrimaryModifier) {
        modifiers |= XCB_MOD_MASK_CONTROL;
    }
    if (combination.modifiers & kSecondaryModifier) {
        // Super sits on whichever modifier the keyboard mapping gives it; Mod4 is the fallback
        // when the mapping gives none.
        modifiers |= keyboard.modifierMask(XK_Super_L) ? keyboard.modifierMask(XK_Super_L)
                                                       : uint16_t{XCB_MOD_MASK_4};
    }
    if (codes.empty()) {
        log_.write("The hot key's key is not on this keyboard; open the panel from the tray menu");
        return false;
    }
    // The same combination with every state of the lock keys, which X counts as modifiers.
    const uint16_t numLock = keyboard.modifierMask(XK_Num_Lock);
    // A grab matches the modifier state exactly, so Caps Lock alone would defeat a single grab.
    // With Num Lock on 16, Control (4) and Super on 64 make 68, and the grabs are for 68, 70, 84
    // and 86. If numLock is 0 the set shrinks to two entries, so no combination is grabbed twice.
    const std::set<uint16_t> locks = {0, XCB_MOD_MASK_LOCK, numLock,
                                      static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
    std::vector<std::pair<xcb_keycode_t, xcb_void_cookie_t>> requests;
    for (const auto code : codes) {
        for (const auto lock : locks) {
            const auto mask = static_cast<uint16_t>(modifiers | lock);
            // The checked form keeps a refusal tied to its cookie, instead of letting it arrive
            // later as an error event. The checks wait until all requests are queued.
            requests.emplace_back(code,
                                  xcb_grab_key_checked(x_->get(), 1, x_->root(), mask, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            grabs_.emplace_back(code, mask);
        }
    }
    bool taken = false;
    for (const auto& [code, cookie] : requests) {
        if (XcbReply<xcb_generic_error_t> error(xcb_request_check(x_->get(), cookie)); error) {
            taken = true;
        }
    }
    // One refusal gives up all the grabs, as a hot key that worked only in some lock states would
    // be confusing. Ungrabbing a combination that was refused has no effect on the client that
    // holds it.
    if (taken) {
        for (const auto& [code, mask] : grabs_) {
            xcb_ungrab_key(x_->get(), code, x_->root(), mask);
        }
        grabs_.clear();
        xcb_flush(x_->get());
        log_.write(
            "Super+Ctrl+V is taken by another program; open the panel from the tray menu, "
            "or bind the command tavelo to a shortcut of your desktop");
        return false;
    }
    // Waiting for the checks may have moved key events from the socket into xcb's queue, where the
    // notifier cannot see them, so they are handled now. onPress can therefore run before this
    // method returns.
    processEvents();
    return true;
}

void X11HotKey::processEvents() {
    while (auto* raw = xcb_poll_for_event(x_->get())) {
        XcbReply<xcb_generic_event_t> event(raw);
        // The top bit only marks events sent by another client with SendEvent, so it is masked off
        // before comparing.
        const auto type = event->response_type & 0x7F;
        const auto& key = *reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (type == XCB_KEY_RELEASE) {
            // While the key is held, a release at 1500 is followed by a press at 1500, which is
            // skipped; a new press at 1620 counts. Holding the key thus calls back once.
            lastRelease_ = key.time;
        } else if (type == XCB_KEY_PRESS && key.time != lastRelease_ && onPress_) {
            // A press stamped like the release before it is the key's auto-repeat.
            onPress_();
        }
    }
    xcb_flush(x_->get());
}

}  // namespace tavelo::platform
