// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeDesktop.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/gnome/GnomeShortcutModule.h"
#include "platform/posix/ProgramModule.h"
#include "platform/programs/CopySource.h"

namespace tavelo::platform {

namespace {

// The keys of a custom shortcut in GNOME's settings that runs Tavelo, if there is one.
std::optional<std::string> taveloCustomShortcut() {
    std::string whyNot;
    auto* read = reinterpret_cast<GnomeTaveloShortcut*>(
        moduleSymbol(kGnomeShortcutModule, kGnomeTaveloShortcut, whyNot));
    std::string keys;
    if (read == nullptr || !read(keys)) {
        return std::nullopt;
    }
    return keys;
}

}  // namespace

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
    if (auto shell = GnomeShell::connect(log)) {
        desktop->useShell(std::move(shell), log, maxTextBytes, std::move(program));
        return desktop;
    }
    log.write(
        "Tavelo's GNOME Shell extension is not enabled: the paste borrows a remote desktop "
        "session, which GNOME shows as screen sharing. Enable it in the Extensions app or with "
        "'gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "
        "--method org.gnome.Shell.Extensions.EnableExtension "
        "tavelo@tavelo.org' (just after installing Tavelo, log out and in first)");
    if (!desktop->useXwaylandAndRemoteDesktop(log, maxTextBytes, program)) {
        return nullptr;
    }
    return desktop;
}

void GnomeDesktop::useShell(std::unique_ptr<GnomeShell> shell, Log& log, std::size_t maxTextBytes,
                            std::string program) {
    shell_ = std::move(shell);
    const char* xDisplay = std::getenv("DISPLAY");
    shellClipboard_ = std::make_unique<GnomeShellClipboard>(
        *shell_, log, ClipboardLimits{.maxTextBytes = maxTextBytes},
        waylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR")),
        xDisplay != nullptr ? xDisplay : "");
    shellKeys_ = std::make_unique<GnomeShellKeySynthesizer>(*shell_);
    shellHotKey_ = std::make_unique<GnomeShellHotKey>(*shell_, log, taveloCustomShortcut());
    shellMenu_ = std::make_unique<GnomeShellStatusMenu>(*shell_);
    clipboardRoute_ = std::make_unique<ClipboardRoute>(*shellClipboard_);
    hotKeyRoute_ = std::make_unique<HotKeyRoute>(*shellHotKey_);
    clipboard_ = clipboardRoute_.get();
    keySynthesizer_ = shellKeys_.get();
    hotKey_ = hotKeyRoute_.get();
    statusMenu_ = shellMenu_.get();
    shell_->refused = [this, &log, maxTextBytes, program = std::move(program)](
                          const std::string& why) { fallBack(log, maxTextBytes, program, why); };
}

void GnomeDesktop::fallBack(Log& log, std::size_t maxTextBytes, const std::string& program,
                            const std::string& why) {
    log.write("Tavelo's GNOME Shell extension does not serve this program (" + why +
              "): Tavelo goes on without it, the paste borrowing a remote desktop session");
    keySynthesizer_ = &noKeys_;
    if (!useXwaylandAndRemoteDesktop(log, maxTextBytes, program)) {
        log.write("Without the extension there is no Xwayland to watch: copies are not recorded");
        return;
    }
    clipboardRoute_->switchTo(*xwaylandClipboard_);
    clipboard_ = clipboardRoute_.get();
    hotKeyRoute_->switchTo(customShortcut_.get());
    hotKey_ = hotKeyRoute_.get();
    shellMenu_->withdraw();
}

bool GnomeDesktop::useXwaylandAndRemoteDesktop(Log& log, std::size_t maxTextBytes,
                                               const std::string& program) {
    xwaylandClipboard_ = X11Clipboard::create(log, {.maxTextBytes = maxTextBytes});
    if (!xwaylandClipboard_) {
        return false;
    }
    clipboard_ = xwaylandClipboard_.get();
    if ((remoteDesktop_ = RemoteDesktopKeySynthesizer::create())) {
        keySynthesizer_ = remoteDesktop_.get();
    }
    std::string whyNot;
    if (auto* makeShortcut = reinterpret_cast<GnomeShortcutFactory*>(
            moduleSymbol(kGnomeShortcutModule, kGnomeShortcutFactory, whyNot))) {
        customShortcut_.reset(makeShortcut(log, program.c_str()));
        whyNot = "GNOME's shortcut settings are missing";
    } else {
        whyNot = "Cannot load " + std::string(kGnomeShortcutModule) + " (" + whyNot + ")";
    }
    if (customShortcut_) {
        hotKey_ = customShortcut_.get();
    } else {
        log.write(whyNot + ": bind 'tavelo --toggle' to a key to open the panel");
    }
    return true;
}

}  // namespace tavelo::platform
