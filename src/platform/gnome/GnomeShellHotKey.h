// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "platform/HotKey.h"
#include "platform/Log.h"
#include "platform/gnome/GnomeShell.h"

namespace tavelo::platform {

// The hot key as a key binding of the shell's, held by Tavelo's extension for as long as this
// Tavelo runs; unless a custom shortcut of GNOME's settings already runs Tavelo (made by a start
// without the extension, and maybe set to other keys by the user): that one stays the hot key.
class GnomeShellHotKey : public HotKey {
public:
    // `customShortcut`: the keys of that custom shortcut, if there is one.
    GnomeShellHotKey(GnomeShell& shell, Log& log, std::optional<std::string> customShortcut)
        : shell_(shell), log_(log), customShortcut_(std::move(customShortcut)) {}

    // The shell's answer comes later: a combination it cannot bind is logged then.
    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

private:
    GnomeShell& shell_;
    Log& log_;
    std::optional<std::string> customShortcut_;
};

}  // namespace tavelo::platform
