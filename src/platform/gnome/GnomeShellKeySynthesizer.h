// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeySynthesizer.h"
#include "platform/gnome/GnomeShell.h"

namespace tavelo::platform {

// The paste key typed by the shell's own virtual keyboard, through Tavelo's extension: the key
// the focused program pastes with, as the shell names that program.
class GnomeShellKeySynthesizer : public KeySynthesizer {
public:
    explicit GnomeShellKeySynthesizer(GnomeShell& shell) : shell_(shell) {}

    bool trusted() const override { return true; }
    void postPaste() override;

private:
    GnomeShell& shell_;
};

}  // namespace tavelo::platform
