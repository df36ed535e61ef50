// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandKeySynthesizer.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/wayland/ModifierHold.h"
#include "platform/wayland/SwayFocus.h"

#include <fake-input-client-protocol.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <QCoreApplication>

namespace tavelo::platform {

std::unique_ptr<WaylandKeySynthesizer> WaylandKeySynthesizer::create(WaylandConnection& connection,
                                                                     WaylandClipboard& clipboard) {
    std::unique_ptr<WaylandKeySynthesizer> synthesizer(
        new WaylandKeySynthesizer(connection, clipboard));
    if (connection.fakeInput() != nullptr) {
        // KWin may show the reason when it asks the user.
        const QByteArray reason =
            QCoreApplication::translate("Tavelo", "Pega la entrada elegida del historial").toUtf8();
        org_kde_kwin_fake_input_authenticate(connection.fakeInput(), "Tavelo", reason.constData());
        connection.flush();
        return synthesizer;
    }
    if (connection.virtualKeyboards() != nullptr && connection.seat() != nullptr) {
        synthesizer->keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
            connection.virtualKeyboards(), connection.seat());
        if (synthesizer->loadKeymap()) {
            connection.flush();
            return synthesizer;
        }
    }
    return nullptr;
}

WaylandKeySynthesizer::WaylandKeySynthesizer(WaylandConnection& connection,
                                             WaylandClipboard& clipboard)
    : connection_(connection), clipboard_(clipboard) {
    modifierRelease_.setSingleShot(true);
    modifierRelease_.setInterval(kModifierHold);
    QObject::connect(&modifierRelease_, &QTimer::timeout, [this] { releaseModifiers(); });
}

WaylandKeySynthesizer::~WaylandKeySynthesizer() {
    releaseModifiers();
    if (keyboard_ != nullptr) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        connection_.flush();
    }
}

// A virtual keyboard brings its own keymap: a plain US one, where V and Control are where the
// key codes below say.
bool WaylandKeySynthesizer::loadKeymap() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) {
        return false;
    }
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    bool loaded = false;
    if (keymap != nullptr) {
        controlMask_ = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        shiftMask_ = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const std::size_t size = std::strlen(text) + 1;
        const int fd = ::memfd_create("tavelo-keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size)) {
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

void WaylandKeySynthesizer::key(std::uint32_t code, bool down) {
    if (keyboard_ == nullptr) {
        org_kde_kwin_fake_input_keyboard_key(connection_.fakeInput(), code, down ? 1 : 0);
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    zwp_virtual_keyboard_v1_key(
        keyboard_, static_cast<std::uint32_t>(now.count()), code,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

PasteShortcut WaylandKeySynthesizer::focusedProgramsShortcut() const {
    const auto program = swayFocusedProgram();
    return program ? pasteShortcutFor(program->instance, program->windowClass)
                   : PasteShortcut::ControlV;
}

void WaylandKeySynthesizer::postPaste() {
    PasteShortcut shortcut = focusedProgramsShortcut();
    if (shortcut == PasteShortcut::ShiftInsert && !clipboard_.offerAsPrimary()) {
        return;
    }
    releaseModifiers();
    std::vector<Key> chord;
    if (shortcut == PasteShortcut::ShiftInsert) {
        chord = {{KEY_LEFTSHIFT, shiftMask_}, {KEY_INSERT, 0}};
    } else {
        chord = {{KEY_LEFTCTRL, controlMask_}};
        if (shortcut == PasteShortcut::ControlShiftV) {
            chord.push_back({KEY_LEFTSHIFT, shiftMask_});
        }
        chord.push_back({KEY_V, 0});
    }
    // A virtual keyboard states its modifiers; fake input goes through the compositor's own
    // keyboard state, where a pressed Control is a modifier like the user's.
    for (const Key& k : chord) {
        heldMask_ |= k.modifier;
        if (keyboard_ != nullptr && k.modifier != 0) {
            zwp_virtual_keyboard_v1_modifiers(keyboard_, heldMask_, 0, 0, 0);
        }
        key(k.code, true);
    }
    // The key goes up at once, its modifiers a moment later (ModifierHold.h).
    key(chord.back().code, false);
    chord.pop_back();
    heldModifiers_ = std::move(chord);
    connection_.flush();
    modifierRelease_.start();
}

void WaylandKeySynthesizer::releaseModifiers() {
    modifierRelease_.stop();
    for (auto k = heldModifiers_.rbegin(); k != heldModifiers_.rend(); ++k) {
        key(k->code, false);
        heldMask_ &= ~k->modifier;
        if (keyboard_ != nullptr && k->modifier != 0) {
            zwp_virtual_keyboard_v1_modifiers(keyboard_, heldMask_, 0, 0, 0);
        }
    }
    if (!heldModifiers_.empty()) {
        heldModifiers_.clear();
        connection_.flush();
    }
}

}  // namespace tavelo::platform
