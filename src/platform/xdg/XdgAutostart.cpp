// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xdg/XdgAutostart.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "platform/NullServices.h"
#include "platform/xdg/DesktopEntry.h"
#include "platform/xdg/XdgPaths.h"

namespace tavelo::platform {

XdgAutostart::XdgAutostart(std::filesystem::path entryFile, std::filesystem::path program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

std::optional<std::filesystem::path> XdgAutostart::userEntryFile() {
    const auto config = configHome();
    return config ? std::optional(*config / "autostart" / "tavelo.desktop") : std::nullopt;
}

bool XdgAutostart::enabled() const {
    std::ifstream in(entryFile_);
    // An entry that cannot be opened counts as switched off, whether it is absent or unreadable.
    if (!in) {
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    return !desktopEntryIsHidden(content.str());
}

std::optional<std::string> XdgAutostart::enable() {
    // Written whole rather than edited, so a Hidden=true left in an earlier entry goes and
    // enabled() turns true again.
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tavelo\n"
        "Comment=Historial del portapapeles\n"
        "Exec=" +
        desktopExecValue(program_.string()) +
        "\n"
        "Icon=org.tavelo.Tavelo\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    if (const auto failure =
            replaceFile(entryFile_, 0644, 0700, [&](int fd) { return writeAll(fd, entry); })) {
        return "Cannot " + failure->action + ": " + std::strerror(failure->code);
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::disable() {
    std::error_code error;
    // Removing a file that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(entryFile_, error);
    if (error) {
        return "Cannot remove " + entryFile_.string() + ": " + error.message();
    }
    return std::nullopt;
}

std::unique_ptr<LoginItem> XdgAutostart::forUser() {
    std::error_code error;
    // The command itself, which the login entry starts.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto entry = userEntryFile();
    if (!entry) {
        return std::make_unique<NoLoginItem>("There is no home folder for the entry");
    }
    if (error) {
        return std::make_unique<NoLoginItem>("Tavelo's own path cannot be read: " +
                                             error.message());
    }
    return std::make_unique<XdgAutostart>(*entry, program);
}

}  // namespace tavelo::platform
