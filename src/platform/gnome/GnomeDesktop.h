// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/DesktopServices.h"
#include "platform/Log.h"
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
    // shortcut runs.
    static std::unique_ptr<GnomeDesktop> open(Log& log, std::size_t maxTextBytes,
                                              std::string program);

private:
    GnomeDesktop() = default;
    void useShell(std::unique_ptr<GnomeShell> shell, Log& log, std::size_t maxTextBytes,
                  std::string program);
    bool useXwaylandAndRemoteDesktop(Log& log, std::size_t maxTextBytes,
                                     const std::string& program);
    // The extension refused us after the start: the route without it takes over.
    void fallBack(Log& log, std::size_t maxTextBytes, const std::string& program,
                  const std::string& why);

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
};

}  // namespace tavelo::platform
