// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeShellStatusMenu.h"

namespace tavelo::platform {

// Copies each entry into the shell's own form, keeping the order so that positions match the
// caller's list. The new activation callback is installed before the menu it belongs to is sent.
void GnomeShellStatusMenu::setEntries(std::vector<Entry> entries,
                                      std::function<void(std::size_t)> activated) {
    std::vector<GnomeShell::MenuEntry> shellEntries;
    for (const auto& entry : entries) {
        shellEntries.push_back(
            {QString::fromStdString(entry.label), entry.enabled, entry.checkable, entry.checked});
    }
    shell_.menuActivated = std::move(activated);
    shell_.setMenu(std::move(shellEntries));
}

}  // namespace tavelo::platform
