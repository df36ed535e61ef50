// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/KeySynthesizer.h"
#include "platform/Log.h"
#include "platform/programs/PasteShortcuts.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandConnection.h"

struct zwp_virtual_keyboard_v1;

namespace tavelo::platform {

// The paste key sent through what the compositor offers a program for that: KWin's fake input
// (granted to the installed Tavelo by its desktop entry), or a virtual keyboard of our own on
// the wlroots compositors. The key goes to whichever window has the focus: the paste key of that
// program where the compositor tells which one it is (sway), else Ctrl+V.
class WaylandKeySynthesizer : public KeySynthesizer {
public:
    // None when the compositor offers neither.
    static std::unique_ptr<WaylandKeySynthesizer> create(WaylandConnection& connection,
                                                         WaylandClipboard& clipboard);
    ~WaylandKeySynthesizer() override;

    bool trusted() const override { return true; }
    void postPaste() override;

private:
    struct Key {
        std::uint32_t code;
        std::uint32_t modifier;  // its bit in the virtual keyboard's keymap, if it is one
    };

    WaylandKeySynthesizer(WaylandConnection& connection, WaylandClipboard& clipboard);
    bool loadKeymap();
    void key(std::uint32_t code, bool down);
    // Lets go of the modifiers still held from the last paste, last pressed first.
    void releaseModifiers();
    PasteShortcut focusedProgramsShortcut() const;

    WaylandConnection& connection_;
    WaylandClipboard& clipboard_;
    std::uint32_t shiftMask_ = 0;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;  // none where fake input is used
    std::uint32_t controlMask_ = 0;                // in the virtual keyboard's keymap
    std::vector<Key> heldModifiers_;
    std::uint32_t heldMask_ = 0;
    QTimer modifierRelease_;
};

}  // namespace tavelo::platform
