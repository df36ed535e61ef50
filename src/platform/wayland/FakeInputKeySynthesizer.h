// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/wayland/WaylandKeySynthesizer.h"

namespace tavelo::platform {

// The paste key through KWin's fake input, granted to the installed Tavelo by its desktop entry.
// The keys go through the compositor's own keyboard state, where a pressed Control is a modifier
// like the user's.
class FakeInputKeySynthesizer final : public WaylandKeySynthesizer {
public:
    // Asks KWin for the grant (it may show the user why).
    FakeInputKeySynthesizer(WaylandConnection& connection, WaylandClipboard& clipboard);
    ~FakeInputKeySynthesizer() override;

    void reconnected() override;

private:
    void authenticate();
    void send(std::uint32_t code, Modifier modifier, bool down) override;
};

}  // namespace tavelo::platform
