#pragma once

#include "platform/HotKey.h"
#include "platform/Log.h"
#include "platform/gnome/GnomeShell.h"

namespace tavelo::platform {

// The hot key as a key binding of the shell's, held by Tavelo's extension for as long as this
// Tavelo runs.
class GnomeShellHotKey : public HotKey {
public:
    GnomeShellHotKey(GnomeShell& shell, Log& log) : shell_(shell), log_(log) {}

    // The shell's answer comes later: a combination it cannot bind is logged then.
    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

private:
    GnomeShell& shell_;
    Log& log_;
};

}  // namespace tavelo::platform
