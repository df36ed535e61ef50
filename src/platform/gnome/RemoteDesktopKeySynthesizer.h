// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

#include "platform/KeySynthesizer.h"

namespace tavelo::platform {

// The paste key sent through mutter's remote desktop interface on the session bus, where
// Tavelo's shell extension is not enabled. GNOME shows its screen-sharing indicator while such
// a session lives, so one is opened for each paste and stopped right after its keys.
class RemoteDesktopKeySynthesizer : public KeySynthesizer {
public:
    // None when the interface is not on the session bus.
    static std::unique_ptr<RemoteDesktopKeySynthesizer> create();

    bool trusted() const override { return true; }
    void postPaste() override;

private:
    RemoteDesktopKeySynthesizer() = default;
};

}  // namespace tavelo::platform
