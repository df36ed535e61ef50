// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/kde/KGlobalAccelHotKey.h"
#include "platform/portal/PortalGlobalShortcut.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySynthesizer.h"

namespace tavelo::platform {

// The services of a Wayland session whose compositor offers data-control: the clipboard through
// it, the paste through fake input or a virtual keyboard (KWin 6: its input emulation), the hot
// key through KDE's shortcut service or else the desktop portal's. The compositor places the
// panel and gives the focus back on hide.
class WaylandDesktop : public DesktopServices {
public:
    // Whether the session's compositor offers what this backend needs. Asked before Qt
    // starts, which it helps to choose; the connection is then handed to open().
    static bool usable(const WaylandConnection& connection);

    // Needs Qt running. Clipboard texts longer than `maxTextBytes` are not fetched; `appId`
    // names the program's desktop entry, `hotKeyAction` what its hot key does, for the desktop's
    // shortcut settings.
    static std::unique_ptr<WaylandDesktop> open(std::unique_ptr<WaylandConnection> connection,
                                                Log& log, std::size_t maxTextBytes,
                                                const QString& appId, const QString& hotKeyAction);

private:
    explicit WaylandDesktop(Log& log) : log_(log) {}
    // The compositor dropped our connection: it is made anew, and what was bound through it.
    void mend(const std::string& why);

    Log& log_;
    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<WaylandClipboard> waylandClipboard_;
    WaylandKeySynthesizer* waylandKeys_ = nullptr;  // the keys, where they go through it
    std::unique_ptr<KGlobalAccelHotKey> shortcutService_;
    std::unique_ptr<PortalGlobalShortcut> portalShortcut_;
    std::unique_ptr<KeySynthesizer> keys_;
};

}  // namespace tavelo::platform
