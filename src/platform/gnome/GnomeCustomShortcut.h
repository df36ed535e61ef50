// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/HotKey.h"
#include "platform/Log.h"
#include "platform/gnome/GnomeAccelerator.h"

namespace tavelo::platform {

// The hot key as GNOME gives it to programs: a custom shortcut in the user's settings that runs
// `tavelo --toggle`, whose request reaches the running Tavelo through its instance channel. Made
// once, when none of ours exists, and never over a shortcut the user put on the same keys;
// nothing removes it.
class GnomeCustomShortcut : public HotKey {
public:
    // None when this system lacks GNOME's settings schemas. `program` is what the shortcut runs.
    static std::unique_ptr<GnomeCustomShortcut> create(Log& log, std::string program);

    // Presses come as new starts of the program, not through `onPress`.
    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

    // The keys of the custom shortcut that runs Tavelo (the one made here, or one the user
    // made), if there is one.
    static std::optional<std::string> taveloShortcut();

private:
    GnomeCustomShortcut(Log& log, std::string program) : log_(log), program_(std::move(program)) {}

    Log& log_;
    std::string program_;
};

// Whether two accelerator texts name the same keys (<Primary> and <Control>, <Ctrl>, case).
bool sameAccelerator(const std::string& a, const std::string& b);

}  // namespace tavelo::platform
