// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandDesktop.h"

#ifdef TAVELO_HAVE_LIBEI
#include "platform/kde/KWinEisKeySynthesizer.h"
#endif

namespace tavelo::platform {

// Both are bound while the connection is opened, so this can be answered before watch() is called.
bool WaylandDesktop::usable(const WaylandConnection& connection) {
    return connection.dataControl() != nullptr && connection.seat() != nullptr;
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::open(std::unique_ptr<WaylandConnection> connection,
                                                     Log& log, std::size_t maxTextBytes,
                                                     const QString& appId,
                                                     const QString& hotKeyAction) {
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop(log));
    desktop->waylandClipboard_ =
        WaylandClipboard::create(*connection, log, {.maxTextBytes = maxTextBytes});
    if (!desktop->waylandClipboard_) {
        return nullptr;
    }
    desktop->clipboard_ = desktop->waylandClipboard_.get();
    auto waylandKeys = WaylandKeySynthesizer::create(*connection, *desktop->waylandClipboard_);
    // Kept beside the owning pointer because mend() needs calls that WaylandKeySynthesizer
    // declares. It stays null when the keys come from elsewhere.
    desktop->waylandKeys_ = waylandKeys.get();
    desktop->keys_ = std::move(waylandKeys);
#ifdef TAVELO_HAVE_LIBEI
    if (!desktop->keys_) {
        desktop->keys_ = KWinEisKeySynthesizer::create(log);
    }
#endif
    if (desktop->keys_) {
        desktop->keySynthesizer_ = desktop->keys_.get();
    }
    // The portal is tried only when KDE's service gives no hot key; if neither does, hotKey_ is
    // left as it was.
    if ((desktop->shortcutService_ = KGlobalAccelHotKey::create(hotKeyAction))) {
        desktop->hotKey_ = desktop->shortcutService_.get();
    } else if ((desktop->portalShortcut_ =
                    PortalGlobalShortcut::create(appId, hotKeyAction, log))) {
        desktop->hotKey_ = desktop->portalShortcut_.get();
    }
    // Set before watch(), because a loss found while `lost` is empty is told to nobody.
    connection->lost = [desktop = desktop.get()](const std::string& why) { desktop->mend(why); };
    connection->watch();
    // The clipboard and the keys refer to the connection itself, which stays in place when its
    // owning pointer moves.
    desktop->connection_ = std::move(connection);
    return desktop;
}

// The order matters: what was bound is let go of before reconnect() disconnects the old display,
// bound again once the new globals exist, and only then are events watched. After a failed
// reconnect() nothing is watched, so this is not called again.
void WaylandDesktop::mend(const std::string& why) {
    log_.write("The compositor dropped Tavelo's Wayland connection (" + why +
               "); connecting again");
    waylandClipboard_->connectionLost();
    if (waylandKeys_ != nullptr) {
        waylandKeys_->connectionLost();
    }
    if (!connection_->reconnect()) {
        log_.write("The Wayland compositor is gone; copies are no longer recorded");
        return;
    }
    waylandClipboard_->reconnected();
    if (waylandKeys_ != nullptr) {
        waylandKeys_->reconnected();
    }
    connection_->watch();
    log_.write("Connected to the compositor again; copies are recorded");
}

}  // namespace tavelo::platform
