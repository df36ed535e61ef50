// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wayland/WaylandKeySynthesizer.h"

struct zwp_virtual_keyboard_v1;

namespace tavelo::platform {

// The paste key through a virtual keyboard of our own (the wlroots compositors). It brings its
// own keymap, a plain US one, and states its modifiers itself.
class VirtualKeyboardKeySynthesizer final : public WaylandKeySynthesizer {
public:
    // None when the compositor offers no virtual keyboard or its keymap cannot be made.
    static std::unique_ptr<VirtualKeyboardKeySynthesizer> create(WaylandConnection& connection,
                                                                 WaylandClipboard& clipboard);
    ~VirtualKeyboardKeySynthesizer() override;

    void connectionLost() override;
    void reconnected() override;

private:
    VirtualKeyboardKeySynthesizer(WaylandConnection& connection, WaylandClipboard& clipboard,
                                  zwp_virtual_keyboard_v1* keyboard);
    bool loadKeymap();
    void send(std::uint32_t code, Modifier modifier, bool down) override;

    zwp_virtual_keyboard_v1* keyboard_;  // none while the connection is down
    // The modifiers' bits in the keymap, and those held now.
    std::uint32_t shiftMask_ = 0;
    std::uint32_t controlMask_ = 0;
    std::uint32_t heldMask_ = 0;
};

}  // namespace tavelo::platform
