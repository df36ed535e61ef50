// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <vector>

#include "platform/KeySynthesizer.h"
#include "platform/programs/PasteShortcuts.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

class X11Keyboard;

// Posts the paste shortcut of the focused window's program through XTEST: Ctrl+V, Ctrl+Shift+V
// in terminal emulators, or Shift+Insert in those that paste only the primary selection, which
// then takes the clipboard's text too. Modifier keys the user holds (often the hot key's or the
// Ctrl of Ctrl+1) are let go of first, so they do not turn the paste into another shortcut, and
// pressed again afterwards if a keyboard still holds them.
class X11KeySynthesizer : public KeySynthesizer {
public:
    X11KeySynthesizer(std::shared_ptr<X11Connection> x, X11Clipboard& clipboard);
    bool trusted() const override { return xtest_; }
    void postPaste() override;

private:
    PasteShortcut focusedWindowShortcut();
    // Releases the modifier keys held now; returns their key codes.
    std::vector<xcb_keycode_t> releaseHeldModifiers(const X11Keyboard& keyboard);
    // Presses again those of `keys` that a keyboard device other than XTEST's still holds: the
    // server has taken our release for the user's, and would otherwise miss the key until it
    // is pressed anew.
    void pressAgainThoseStillHeld(const std::vector<xcb_keycode_t>& keys);
    // The input devices that are real keyboards: slave keyboards other than XTEST's.
    std::vector<uint8_t> physicalKeyboards();
    void fake(uint8_t type, xcb_keycode_t code);

    std::shared_ptr<X11Connection> x_;
    X11Clipboard& clipboard_;
    bool xtest_;
    bool xinput_ = false;
};

}  // namespace tavelo::platform
