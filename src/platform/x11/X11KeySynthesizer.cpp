// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11KeySynthesizer.h"

#include <X11/keysym.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <string>

#include "platform/x11/X11Keyboard.h"

namespace tavelo::platform {
namespace {

// The key map is a bit array with the lowest code in the lowest bit: key code 37 is byte 4 (37 /
// 8), bit 5 (37 % 8).
bool isDown(const uint8_t* keys, xcb_keycode_t code) {
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace

X11KeySynthesizer::X11KeySynthesizer(std::shared_ptr<X11Connection> x, X11Clipboard& clipboard)
    : x_(std::move(x)), clipboard_(clipboard) {
    auto* c = x_->get();
    const auto* xtest = xcb_get_extension_data(c, &xcb_test_id);
    xtest_ = xtest != nullptr && xtest->present;
    const auto* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (xinput != nullptr && xinput->present) {
        // The server expects a client to announce its XInput version before using XInput 2
        // requests such as the device query. If this fails or the major version is below 2,
        // xinput_ stays false and released modifiers are not pressed again.
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr));
        xinput_ = version && version->major_version >= 2;
    }
}

PasteShortcut X11KeySynthesizer::focusedWindowShortcut() {
    auto* c = x_->get();
    // The focus may sit on a child of the window that carries WM_CLASS: climb to it.
    for (xcb_window_t window = x_->inputFocus(); window != XCB_NONE && window != x_->root();) {
        const auto cookie =
            xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            // Two strings, each ended by a NUL: the instance, then the class.
            const std::string value(
                static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
            // For "xterm", NUL, "XTerm", NUL the split is 5: the instance is "xterm", and the
            // class is read from offset 6 up to the next NUL. Without a NUL the whole value is the
            // instance and the class is empty.
            const auto split = value.find('\0');
            const std::string instance = value.substr(0, split);
            const std::string windowClass =
                split == std::string::npos ? std::string() : std::string(value.c_str() + split + 1);
            return pasteShortcutFor(instance, windowClass);
        }
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        // A failed query, for instance because the window has just been destroyed, ends the climb,
        // and the paste falls back to Ctrl+V.
        if (!tree) {
            break;
        }
        window = tree->parent;
    }
    return PasteShortcut::ControlV;
}

// Only queues the event. It leaves with the next flush or with the next request whose reply is
// waited for.
void X11KeySynthesizer::fake(uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(x_->get(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

std::vector<xcb_keycode_t> X11KeySynthesizer::releaseHeldModifiers(const X11Keyboard& keyboard) {
    auto* c = x_->get();
    std::vector<xcb_keycode_t> released;
    XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap) {
        return released;
    }
    for (const auto code : keyboard.modifierKeyCodes()) {
        // A key code can be bound to more than one modifier and so be listed twice; it is released
        // and remembered once.
        if (isDown(keymap->keys, code) &&
            std::find(released.begin(), released.end(), code) == released.end()) {
            fake(XCB_KEY_RELEASE, code);
            released.push_back(code);
        }
    }
    return released;
}

std::vector<uint8_t> X11KeySynthesizer::physicalKeyboards() {
    auto* c = x_->get();
    std::vector<uint8_t> keyboards;
    XcbReply<xcb_input_xi_query_device_reply_t> devices(xcb_input_xi_query_device_reply(
        c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices) {
        return keyboards;
    }
    const xcb_atom_t xtestDevice = x_->atom("XTEST Device");
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const auto& device = *it.data;
        // The key state request used later takes an 8-bit device id, so a larger id could not be
        // queried and is left out.
        if (device.type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD || !device.enabled ||
            device.deviceid > UINT8_MAX) {
            continue;
        }
        // The server marks the devices that carry XTEST's fake input.
        XcbReply<xcb_input_xi_get_property_reply_t> mark(xcb_input_xi_get_property_reply(
            c, xcb_input_xi_get_property(c, device.deviceid, 0, xtestDevice, XCB_ATOM_ANY, 0, 1),
            nullptr));
        // A device without the property yields no items and counts as a real keyboard.
        const bool xtest =
            mark && mark->num_items > 0 && mark->format == 8 &&
            *static_cast<const uint8_t*>(xcb_input_xi_get_property_items(mark.get()));
        if (!xtest) {
            keyboards.push_back(static_cast<uint8_t>(device.deviceid));
        }
    }
    return keyboards;
}

void X11KeySynthesizer::pressAgainThoseStillHeld(const std::vector<xcb_keycode_t>& keys) {
    if (keys.empty() || !xinput_) {
        return;
    }
    auto* c = x_->get();
    std::vector<xcb_keycode_t> held;
    // Asked per device, since the server's combined key map already shows these keys as up after
    // the faked release. A device that cannot be read is skipped, so a key held only there stays
    // released.
    for (const uint8_t device : physicalKeyboards()) {
        XcbReply<xcb_input_query_device_state_reply_t> state(xcb_input_query_device_state_reply(
            c, xcb_input_query_device_state(c, device), nullptr));
        if (!state) {
            continue;
        }
        for (auto it = xcb_input_query_device_state_classes_iterator(state.get()); it.rem;
             xcb_input_input_state_next(&it)) {
            // A device reports its state as a list of classes of differing layout; only the key
            // class may be read as a key bitmap.
            if (it.data->class_id != XCB_INPUT_INPUT_CLASS_KEY) {
                continue;
            }
            const auto& keyState = *reinterpret_cast<const xcb_input_key_state_t*>(it.data);
            for (const auto code : keys) {
                if (isDown(keyState.keys, code) &&
                    std::find(held.begin(), held.end(), code) == held.end()) {
                    held.push_back(code);
                }
            }
        }
    }
    for (const auto code : held) {
        fake(XCB_KEY_PRESS, code);
    }
}

void X11KeySynthesizer::postPaste() {
    if (!xtest_) {
        return;
    }
    X11Keyboard keyboard(*x_);
    const PasteShortcut shortcut = focusedWindowShortcut();
    std::vector<xcb_keycode_t> chord;
    const auto add = [&](xcb_keysym_t symbol) {
        const auto codes = keyboard.keyCodes(symbol);
        if (!codes.empty()) {
            chord.push_back(codes.front());
        }
        return !codes.empty();
    };
    const bool fromPrimary = shortcut == PasteShortcut::ShiftInsertFromPrimary;
    const bool mapped = shortcut == PasteShortcut::ShiftInsert || fromPrimary
                            ? add(XK_Shift_L) && add(XK_Insert)
                            : add(XK_Control_L) &&
                                  (shortcut != PasteShortcut::ControlShiftV || add(XK_Shift_L)) &&
                                  add(XK_v);
    if (!mapped || (fromPrimary && !clipboard_.offerAsPrimary())) {
        return;
    }
    const auto released = releaseHeldModifiers(keyboard);
    for (const auto code : chord) {
        fake(XCB_KEY_PRESS, code);
    }
    for (auto code = chord.rbegin(); code != chord.rend(); ++code) {
        fake(XCB_KEY_RELEASE, *code);
    }
    pressAgainThoseStillHeld(released);
    xcb_flush(x_->get());
}

}  // namespace tavelo::platform
