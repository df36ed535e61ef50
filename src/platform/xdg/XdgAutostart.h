#pragma once

#include <filesystem>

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

    bool enabled() const override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

private:
    std::filesystem::path entryFile_;
    std::filesystem::path program_;
};

}  // namespace tavelo::platform
