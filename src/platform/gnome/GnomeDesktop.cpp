// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeDesktop.h"

#include <QDBusConnection>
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
    // A module or symbol that cannot be loaded counts as no shortcut, like a reader that returns
    // false.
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
    // Compares whole names, ignoring case: in "ubuntu:GNOME" the first has six letters and is
    // passed over, then "GNOME" matches. A longer name that merely begins with it does not.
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
                                                 std::string program,
                                                 GnomeExtensionOffer::Texts offer) {
    std::unique_ptr<GnomeDesktop> desktop(new GnomeDesktop(log, maxTextBytes, std::move(program)));
    // The extension is tried first; the other route is set up only when no shell answers.
    if (auto shell = GnomeShell::connect(log)) {
        desktop->useShell(std::move(shell));
        return desktop;
    }
    log.write(
        "Tavelo's GNOME Shell extension is not enabled: the paste borrows a remote desktop "
        "session, which GNOME shows as screen sharing. Enable it in the Extensions app or with "
        "'gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "
        "--method org.gnome.Shell.Extensions.EnableExtension "
        "tavelo@tavelo.org' (just after installing Tavelo, log out and in first)");
    // Without an Xwayland clipboard there is nothing to serve, so this gives up before any offer
    // is made or watch set.
    if (!desktop->useXwaylandAndRemoteDesktop()) {
        return nullptr;
    }
    desktop->awaitExtension(std::move(offer));
    return desktop;
}

// Runs from open() or later from the extension watch, when the other route is already in use. The
// objects of that route are kept, since only the pointers handed out change.
void GnomeDesktop::useShell(std::unique_ptr<GnomeShell> shell) {
    shell_ = std::move(shell);
    const char* xDisplay = std::getenv("DISPLAY");
    shellClipboard_ = std::make_unique<GnomeShellClipboard>(
        *shell_, log_, ClipboardLimits{.maxTextBytes = maxTextBytes_},
        waylandSocketPath(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR")),
        xDisplay != nullptr ? xDisplay : "");
    shellKeys_ = std::make_unique<GnomeShellKeySynthesizer>(*shell_);
    shellHotKey_ = std::make_unique<GnomeShellHotKey>(*shell_, log_, taveloCustomShortcut());
    shellMenu_ = std::make_unique<GnomeShellStatusMenu>(*shell_);
    // No clipboard route yet means this is the start.
    if (!clipboardRoute_) {
        statusMenu_ = shellMenu_.get();  // asked once, at the start: a tray item stays a tray item
    }
    takeRoute(*shellClipboard_, shellHotKey_.get());
    keySynthesizer_ = shellKeys_.get();
    // Set last, when everything fallBack() touches exists.
    shell_->refused = [this](const std::string& why) { fallBack(why); };
}

// shell_ and the objects built on it stay alive, as statusMenu_ may still point to shellMenu_.
void GnomeDesktop::fallBack(const std::string& why) {
    // Keeps the extension watch from taking up the shell again.
    refused_ = true;
    log_.write("Tavelo's GNOME Shell extension does not serve this program (" + why +
               "): Tavelo goes on without it, the paste borrowing a remote desktop session");
    // Set first, so that the paste no longer goes through the shell even if no remote desktop
    // session can be had; the call below replaces it when one can.
    keySynthesizer_ = &noKeys_;
    if (!useXwaylandAndRemoteDesktop()) {
        log_.write("Without the extension there is no Xwayland to watch: copies are not recorded");
        return;
    }
    shellMenu_->withdraw();
}

// Returns false before changing any route when there is no Xwayland clipboard. A missing remote
// desktop or custom shortcut is no failure: the clipboard is still served.
bool GnomeDesktop::useXwaylandAndRemoteDesktop() {
    xwaylandClipboard_ = X11Clipboard::create(log_, {.maxTextBytes = maxTextBytes_});
    if (!xwaylandClipboard_) {
        return false;
    }
    if ((remoteDesktop_ = RemoteDesktopKeySynthesizer::create())) {
        keySynthesizer_ = remoteDesktop_.get();
    }
    std::string whyNot;
    if (auto* makeShortcut = reinterpret_cast<GnomeShortcutFactory*>(
            moduleSymbol(kGnomeShortcutModule, kGnomeShortcutFactory, whyNot))) {
        // The module hands over a plain pointer, owned from here on; null means it made no
        // shortcut, and only then is the reason set next logged.
        customShortcut_.reset(makeShortcut(log_, program_.c_str()));
        whyNot = "GNOME's shortcut settings are missing";
    } else {
        whyNot = "Cannot load " + std::string(kGnomeShortcutModule) + " (" + whyNot + ")";
    }
    if (!customShortcut_) {
        log_.write(whyNot + ": bind 'tavelo --toggle' to a key to open the panel");
    }
    // The hot key may be null here; the route then has none.
    takeRoute(*xwaylandClipboard_, customShortcut_.get());
    return true;
}

// The first call makes the two routes and later ones only redirect them, so clipboard_ and hotKey_
// keep their addresses and whoever holds them needs no notice of a change.
void GnomeDesktop::takeRoute(Clipboard& clipboard, HotKey* hotKey) {
    if (clipboardRoute_) {
        clipboardRoute_->switchTo(clipboard);
        hotKeyRoute_->switchTo(hotKey);
    } else {
        clipboardRoute_ = std::make_unique<ClipboardRoute>(clipboard);
        hotKeyRoute_ = std::make_unique<HotKeyRoute>(hotKey);
    }
    clipboard_ = clipboardRoute_.get();
    hotKey_ = hotKeyRoute_.get();
}

void GnomeDesktop::awaitExtension(GnomeExtensionOffer::Texts offer) {
    std::string whyNot;
    auto* declined = reinterpret_cast<GnomeExtensionDeclined*>(
        moduleSymbol(kGnomeShortcutModule, kGnomeExtensionDeclined, whyNot));
    auto* choose = reinterpret_cast<GnomeExtensionChoose*>(
        moduleSymbol(kGnomeShortcutModule, kGnomeExtensionChoose, whyNot));
    // The offer needs both functions, to learn whether it was declined and to store the choice;
    // without either there is no offer, but the watch below is still set.
    if (declined != nullptr && choose != nullptr) {
        offer_ = std::make_unique<GnomeExtensionOffer>(
            log_, std::move(offer),
            GnomeExtensionOffer::Choices{
                [declined] { return declined(kTaveloExtensionUuid); },
                [choose](bool enable) { return choose(kTaveloExtensionUuid, enable); }});
        offer_->start();
    }
    // Turned on later (through the offer, the Extensions app, a command): its route takes over,
    // unless it has refused this program already.
    extensionWatch_ = std::make_unique<QDBusServiceWatcher>(
        QString::fromLatin1(GnomeShell::kServiceName), QDBusConnection::sessionBus(),
        QDBusServiceWatcher::WatchForRegistration);
    // The watcher is also the context of the connection, so the handler, which uses this object,
    // goes with the watcher it owns.
    QObject::connect(extensionWatch_.get(), &QDBusServiceWatcher::serviceRegistered,
                     extensionWatch_.get(), [this] {
                         // Once a shell is held, later registrations of the name are ignored.
                         if (shell_ || refused_) {
                             return;
                         }
                         // The name can appear without a connection being made; the present route
                         // then stays and the watch goes on.
                         if (auto shell = GnomeShell::connect(log_)) {
                             log_.write(
                                 "Tavelo's GNOME Shell extension is on: Tavelo goes on "
                                 "through it");
                             useShell(std::move(shell));
                         }
                     });
}

}  // namespace tavelo::platform
