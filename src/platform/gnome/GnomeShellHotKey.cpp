// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShellHotKey.h"

#include "platform/gnome/GnomeAccelerator.h"

namespace tavelo::platform {

// Chooses between two ways of getting the hot key. With a custom shortcut present it only logs and
// leaves onPress unused; otherwise the callback goes to the shell, which is asked to grab the
// accelerator. Both paths return true, so a refused grab shows only in the log.
bool GnomeShellHotKey::registerHotKey(KeyCombination combination, std::function<void()> onPress) {
    if (customShortcut_) {
        // Its presses come as `tavelo --toggle`.
        log_.write("The hot key is GNOME's custom shortcut for Tavelo, on " + *customShortcut_ +
                   ", as set in the desktop's settings");
        return true;
    }
    shell_.hotKeyPressed = std::move(onPress);
    const std::string accelerator = gnomeAccelerator(combination);
    shell_.grabHotKey(QString::fromStdString(accelerator), [this, accelerator](bool grabbed) {
        if (!grabbed) {
            log_.write("The shell did not bind " + accelerator +
                       ": another shortcut holds it; bind 'tavelo --toggle' to a shortcut of "
                       "the desktop to open the panel");
        }
    });
    return true;
}

}  // namespace tavelo::platform
