// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>

#include "platform/LoginItem.h"

namespace tavelo::platform {

// The login item as an XDG autostart entry. Enabled means the entry exists and is not
// Hidden=true (which is how a desktop's settings switch an entry off).
class XdgAutostart : public LoginItem {
public:
    XdgAutostart(std::filesystem::path entryFile, std::filesystem::path program);

    // $XDG_CONFIG_HOME/autostart/tavelo.desktop, or ~/.config/autostart/tavelo.desktop; none
    // without a home folder.
    static std::optional<std::filesystem::path> userEntryFile();
    // The user's login entry, for the command that runs this process (a login item that cannot
    // be had, with its reason, without a home folder).
    static std::unique_ptr<LoginItem> forUser();

    bool enabled() const override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

private:
    std::filesystem::path entryFile_;
    std::filesystem::path program_;
};

}  // namespace tavelo::platform
