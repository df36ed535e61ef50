// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusServiceWatcher>
#include <memory>
#include <string>
#include <utility>

#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/gnome/GnomeExtensionOffer.h"
#include "platform/gnome/GnomeRoutes.h"
#include "platform/gnome/GnomeShell.h"
#include "platform/gnome/GnomeShellClipboard.h"
#include "platform/gnome/GnomeShellHotKey.h"
#include "platform/gnome/GnomeShellKeySynthesizer.h"
#include "platform/gnome/GnomeShellStatusMenu.h"
#include "platform/gnome/RemoteDesktopKeySynthesizer.h"
#include "platform/x11/X11Clipboard.h"

namespace tavelo::platform {

// The services of a GNOME Wayland session. Where Tavelo's shell extension is enabled, the shell
// gives them all: the clipboard, the paste key and the hot key. Otherwise the clipboard of its
// Xwayland, which GNOME keeps in step with the Wayland one whatever has the focus; the paste
// through the remote desktop interface; the hot key as a custom shortcut. That route takes over
// too where the extension refuses this program (one installed elsewhere than the program it
// serves). GNOME places the panel and gives the focus back.
class GnomeDesktop : public DesktopServices {
public:
    // Whether this is a GNOME session (before Qt starts).
    static bool isGnomeSession();
    // None without the extension nor an Xwayland to watch. `program` is what the custom
    // shortcut runs; `offer`, what the offer to turn the extension on says.
    static std::unique_ptr<GnomeDesktop> open(Log& log, std::size_t maxTextBytes,
                                              std::string program,
                                              GnomeExtensionOffer::Texts offer);

private:
    GnomeDesktop(Log& log, std::size_t maxTextBytes, std::string program)
        : log_(log), maxTextBytes_(maxTextBytes), program_(std::move(program)) {}
    void useShell(std::unique_ptr<GnomeShell> shell);
    bool useXwaylandAndRemoteDesktop();
    // Hands out this clipboard and hot key, at the start or in place of the other route's.
    void takeRoute(Clipboard& clipboard, HotKey* hotKey);
    // The extension refused us: the route without it takes over.
    void fallBack(const std::string& why);
    // Without the extension: offers to turn it on, and takes its route once it is on.
    void awaitExtension(GnomeExtensionOffer::Texts offer);

    Log& log_;
    std::size_t maxTextBytes_;
    std::string program_;
    bool refused_ = false;

    std::unique_ptr<GnomeShell> shell_;
    std::unique_ptr<GnomeShellClipboard> shellClipboard_;
    std::unique_ptr<GnomeShellKeySynthesizer> shellKeys_;
    std::unique_ptr<GnomeShellHotKey> shellHotKey_;
    std::unique_ptr<GnomeShellStatusMenu> shellMenu_;
    std::unique_ptr<ClipboardRoute> clipboardRoute_;
    std::unique_ptr<HotKeyRoute> hotKeyRoute_;

    std::unique_ptr<X11Clipboard> xwaylandClipboard_;
    std::unique_ptr<HotKey> customShortcut_;
    std::unique_ptr<RemoteDesktopKeySynthesizer> remoteDesktop_;
    NoKeySynthesizer noKeys_;  // after a fall back where no remote desktop session can be had

    std::unique_ptr<GnomeExtensionOffer> offer_;
    std::unique_ptr<QDBusServiceWatcher> extensionWatch_;
};

}  // namespace tavelo::platform
