#pragma once

#include <memory>
#include <string>

#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/gnome/RemoteDesktopKeySynthesizer.h"
#include "platform/x11/X11Clipboard.h"

namespace tavelo::platform {

// The services of a GNOME Wayland session: the clipboard of its Xwayland, which GNOME keeps in
// step with the Wayland one whatever has the focus; the paste through the remote desktop
// interface; the hot key as a custom shortcut. GNOME places the panel and gives the focus back.
class GnomeDesktop : public DesktopServices {
public:
    // Whether this is a GNOME session (before the toolkit starts).
    static bool isGnomeSession();
    // None without an Xwayland to watch. `program` is what the custom shortcut runs.
    static std::unique_ptr<GnomeDesktop> open(Log& log, std::size_t maxTextBytes,
                                              std::string program);

private:
    GnomeDesktop() = default;

    std::unique_ptr<X11Clipboard> xwaylandClipboard_;
    std::unique_ptr<HotKey> customShortcut_;
    std::unique_ptr<RemoteDesktopKeySynthesizer> remoteDesktop_;
};

}  // namespace tavelo::platform
