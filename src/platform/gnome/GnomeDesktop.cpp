#include "platform/gnome/GnomeDesktop.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/gnome/GnomeShortcutModule.h"
#include "platform/posix/ProgramModule.h"

namespace tavelo::platform {

bool GnomeDesktop::isGnomeSession() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr) {
        return false;
    }
    // A list such as "ubuntu:GNOME".
    std::string_view rest(desktops);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view name = rest.substr(0, colon);
        if (name.size() == 5 && std::equal(name.begin(), name.end(), "GNOME", [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            })) {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

std::unique_ptr<GnomeDesktop> GnomeDesktop::open(Log& log, std::size_t maxTextBytes,
                                                 std::string program) {
    std::unique_ptr<GnomeDesktop> desktop(new GnomeDesktop);
    desktop->xwaylandClipboard_ = X11Clipboard::create(log, {.maxTextBytes = maxTextBytes});
    if (!desktop->xwaylandClipboard_) {
        return nullptr;
    }
    desktop->clipboard_ = desktop->xwaylandClipboard_.get();
    if ((desktop->remoteDesktop_ = RemoteDesktopKeySynthesizer::create())) {
        desktop->keySynthesizer_ = desktop->remoteDesktop_.get();
    }
    std::string whyNot;
    if (auto* makeShortcut = reinterpret_cast<GnomeShortcutFactory*>(
            moduleSymbol(kGnomeShortcutModule, kGnomeShortcutFactory, whyNot))) {
        desktop->customShortcut_.reset(makeShortcut(log, program.c_str()));
        whyNot = "GNOME's shortcut settings are missing";
    } else {
        whyNot = "Cannot load " + std::string(kGnomeShortcutModule) + " (" + whyNot + ")";
    }
    if (desktop->customShortcut_) {
        desktop->hotKey_ = desktop->customShortcut_.get();
    } else {
        log.write(whyNot + ": bind 'tavelo --toggle' to a key to open the panel");
    }
    return desktop;
}

}  // namespace tavelo::platform
