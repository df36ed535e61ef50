// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShortcutModule.h"

#include "platform/gnome/GnomeCustomShortcut.h"
#include "platform/gnome/GnomeExtensionChoice.h"

// Exports plain C names that forward to GnomeCustomShortcut and gnome_extension_choice, so that a
// program loading the module can look them up by string.
extern "C" __attribute__((visibility("default"))) tavelo::platform::HotKey*
tavelo_gnome_custom_shortcut(tavelo::platform::Log& log, const char* program) {
    // Ownership leaves the unique_ptr here: the caller must delete the hot key, and an empty
    // result comes out as null.
    return tavelo::platform::GnomeCustomShortcut::create(log, program).release();
}

extern "C" __attribute__((visibility("default"))) bool tavelo_gnome_tavelo_shortcut(
    std::string& keys) {
    auto found = tavelo::platform::GnomeCustomShortcut::taveloShortcut();
    if (!found) {
        return false;
    }
    // Written only on success; when false is returned, the caller's string is left as it was.
    keys = *found;
    return true;
}

extern "C" __attribute__((visibility("default"))) bool tavelo_gnome_extension_declined(
    const char* uuid) {
    return tavelo::platform::gnome_extension_choice::declined(uuid);
}

extern "C" __attribute__((visibility("default"))) bool tavelo_gnome_extension_choose(
    const char* uuid, bool enable) {
    return tavelo::platform::gnome_extension_choice::choose(uuid, enable);
}
