// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>

#include "platform/StatusMenu.h"
#include "platform/gnome/GnomeShell.h"

namespace tavelo::platform {

// Tavelo's menu in GNOME's top bar, drawn by Tavelo's extension (no tray extension needed).
class GnomeShellStatusMenu : public StatusMenu {
public:
    explicit GnomeShellStatusMenu(GnomeShell& shell) : shell_(shell) {}

    bool shown() const override { return !withdrawn_; }
    void setEntries(std::vector<Entry> entries,
                    std::function<void(std::size_t index)> activated) override;
    void whenWithdrawn(std::function<void()> withdrawn) override { told_ = std::move(withdrawn); }
    // The extension will not draw it: whoever set entries is told.
    void withdraw() {
        withdrawn_ = true;
        if (told_) {
            told_();
        }
    }

private:
    GnomeShell& shell_;
    bool withdrawn_ = false;
    std::function<void()> told_;
};

}  // namespace tavelo::platform
