// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/StatusMenu.h"
#include "platform/gnome/GnomeShell.h"

namespace tavelo::platform {

// Tavelo's menu in GNOME's top bar, drawn by Tavelo's extension (no tray extension needed).
class GnomeShellStatusMenu : public StatusMenu {
public:
    explicit GnomeShellStatusMenu(GnomeShell& shell) : shell_(shell) {}

    bool shown() const override { return true; }
    void setEntries(std::vector<Entry> entries,
                    std::function<void(std::size_t index)> activated) override;

private:
    GnomeShell& shell_;
};

}  // namespace tavelo::platform
