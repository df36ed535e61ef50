// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/VirtualKeyboardKeySynthesizer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <virtual-keyboard-unstable-v1-client-protocol.h>

namespace tavelo::platform {

// Types the paste keys on a virtual keyboard created for the connection's seat. create makes the
// keyboard and gives it a keymap before anything is typed, and loadKeymap also works out the
// modifier bits that send then puts together in heldMask_. When the connection drops,
// connectionLost lets go of the keyboard and send does nothing until reconnected has made a new
// one with its keymap.
std::unique_ptr<VirtualKeyboardKeySynthesizer> VirtualKeyboardKeySynthesizer::create(
    WaylandConnection& connection, WaylandClipboard& clipboard) {
    if (connection.virtualKeyboards() == nullptr || connection.seat() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<VirtualKeyboardKeySynthesizer> synthesizer(
        new VirtualKeyboardKeySynthesizer(connection, clipboard,
                                          zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
                                              connection.virtualKeyboards(), connection.seat())));
    if (!synthesizer->loadKeymap()) {
        return nullptr;
    }
    connection.flush();
    return synthesizer;
}

VirtualKeyboardKeySynthesizer::VirtualKeyboardKeySynthesizer(WaylandConnection& connection,
                                                             WaylandClipboard& clipboard,
                                                             zwp_virtual_keyboard_v1* keyboard)
    : WaylandKeySynthesizer(connection, clipboard), keyboard_(keyboard) {}

VirtualKeyboardKeySynthesizer::~VirtualKeyboardKeySynthesizer() {
    if (keyboard_ != nullptr) {
        // Comes before the keyboard is destroyed, since send can only release keys while keyboard_
        // is there.
        releaseModifiers();
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        connection_.flush();
    }
}

void VirtualKeyboardKeySynthesizer::connectionLost() {
    if (keyboard_ != nullptr) {
        // Frees only our side of the object: the connection is gone, so no destroy request can be
        // sent on it.
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keyboard_));
        keyboard_ = nullptr;
    }
    // The next keyboard starts with no modifier held; a bit left here would be stated along with
    // its first modifier.
    heldMask_ = 0;
}

void VirtualKeyboardKeySynthesizer::reconnected() {
    if (connection_.virtualKeyboards() != nullptr && connection_.seat() != nullptr) {
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
            connection_.virtualKeyboards(), connection_.seat());
        // The keymap belongs to the keyboard object, so a new one needs it again before its first
        // key.
        loadKeymap();
        connection_.flush();
    }
}

// A plain US keymap, where V and Control are where the key codes say.
bool VirtualKeyboardKeySynthesizer::loadKeymap() {
    // The flag keeps the XKB_DEFAULT_ environment variables out, so the user's own layout settings
    // cannot change this keymap.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) {
        return false;
    }
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    bool loaded = false;
    if (keymap != nullptr) {
        // The index is a bit position in the mask that send states: an index of 2 gives 1 << 2 =
        // 4.
        controlMask_ = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        shiftMask_ = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        // The size includes the terminating zero, which is written to the file and counted in the
        // size the compositor is told.
        const std::size_t size = std::strlen(text) + 1;
        const int fd = ::memfd_create("tavelo-keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size)) {
            // The descriptor is duplicated when the request is queued, so ours can be closed below
            // before the request is flushed.
            zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<std::uint32_t>(size));
            loaded = true;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        std::free(text);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return loaded;
}

void VirtualKeyboardKeySynthesizer::send(std::uint32_t code, Modifier modifier, bool down) {
    if (keyboard_ == nullptr) {
        return;
    }
    // The V key has no bit and leaves the mask alone. With a Control bit of 4, pressing Control
    // states 4 and then sends its key, V goes down and up with 4 still held, and releasing Control
    // sends its key and then states 0.
    const std::uint32_t bit = modifier == Modifier::Shift     ? shiftMask_
                              : modifier == Modifier::Control ? controlMask_
                                                              : 0;
    // A modifier is stated before its key goes down and after it goes up.
    if (bit != 0 && down) {
        heldMask_ |= bit;
        zwp_virtual_keyboard_v1_modifiers(keyboard_, heldMask_, 0, 0, 0);
    }
    // The protocol wants milliseconds from any base. The cast to 32 bits wraps after about 49.7
    // days of the clock, which is harmless as only differences count.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    zwp_virtual_keyboard_v1_key(
        keyboard_, static_cast<std::uint32_t>(now.count()), code,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (bit != 0 && !down) {
        heldMask_ &= ~bit;
        zwp_virtual_keyboard_v1_modifiers(keyboard_, heldMask_, 0, 0, 0);
    }
}

}  // namespace tavelo::platform
