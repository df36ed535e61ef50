// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/KeySynthesizer.h"
#include "platform/programs/PasteShortcuts.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandConnection.h"

namespace tavelo::platform {

// The paste key sent through what the compositor offers a program for that, to whichever window
// has the focus: the paste key of that program where the compositor tells which one it is
// (sway), else Ctrl+V. The key goes up at once, its modifiers a moment later (PasteTimings.h).
// Two ways exist, each a class of its own: KWin's fake input (FakeInputKeySynthesizer) and a
// virtual keyboard of our own on the wlroots compositors (VirtualKeyboardKeySynthesizer); this
// is what they share.
class WaylandKeySynthesizer : public KeySynthesizer {
public:
    // The way the compositor offers; none when it offers neither.
    static std::unique_ptr<WaylandKeySynthesizer> create(WaylandConnection& connection,
                                                         WaylandClipboard& clipboard);

    bool trusted() const override { return true; }
    void postPaste() override;

    // The connection was dropped: what was bound through it is let go of.
    virtual void connectionLost() {}
    // The connection was made anew: keys are sent through it again.
    virtual void reconnected() {}

protected:
    enum class Modifier { None, Shift, Control };

    WaylandKeySynthesizer(WaylandConnection& connection, WaylandClipboard& clipboard);
    // Lets go of the modifiers still held from the last paste, last pressed first. The classes
    // that send the keys call it as they go, while they can still send.
    void releaseModifiers();

    // Presses or lets go of a key (a code of linux/input-event-codes.h), a modifier or not.
    virtual void send(std::uint32_t code, Modifier modifier, bool down) = 0;

    WaylandConnection& connection_;

private:
    struct Key {
        std::uint32_t code;
        Modifier modifier;
    };

    PasteShortcut focusedProgramsShortcut() const;

    WaylandClipboard& clipboard_;
    std::vector<Key> heldModifiers_;
    QTimer modifierRelease_;
};

}  // namespace tavelo::platform
