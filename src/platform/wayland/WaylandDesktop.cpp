#include "platform/wayland/WaylandDesktop.h"

#include <cstdlib>

namespace tavelo::platform {

std::unique_ptr<WaylandConnection> WaylandDesktop::connectIfUsable() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    auto connection = WaylandConnection::open();
    if (!connection || connection->dataControl() == nullptr || connection->seat() == nullptr) {
        return nullptr;
    }
    return connection;
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::open(std::unique_ptr<WaylandConnection> connection,
                                                     Log& log, std::size_t maxTextBytes) {
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop);
    desktop->clipboard_ =
        WaylandClipboard::create(*connection, log, {.maxTextBytes = maxTextBytes});
    if (!desktop->clipboard_) {
        return nullptr;
    }
    desktop->keySynthesizer_ = WaylandKeySynthesizer::create(*connection);
    desktop->hotKey_ = KGlobalAccelHotKey::create();
    if (!desktop->hotKey_) {
        log.write(
            "No global shortcut service in this session: bind 'tavelo --toggle' to a "
            "shortcut of the desktop to open the panel");
    }
    connection->watch();
    desktop->connection_ = std::move(connection);
    return desktop;
}

}  // namespace tavelo::platform
