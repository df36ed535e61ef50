// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/DesktopServices.h"
#include "platform/Log.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11FocusReturn.h"
#include "platform/x11/X11HotKey.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11WindowSystem.h"

namespace tavelo::platform {

// The services of an X11 session (XWayland's included): the CLIPBOARD selection, a key grab
// for the hot key, XTEST for the paste, and the window manager's hints for the panel. Each part
// talks to the server on a connection of its own.
class X11Desktop : public DesktopServices {
public:
    // None when no X server can be reached or it cannot watch the clipboard. Clipboard texts
    // longer than `maxTextBytes` are not fetched.
    static std::unique_ptr<X11Desktop> open(Log& log, std::size_t maxTextBytes,
                                            const char* displayName = nullptr);

private:
    X11Desktop() = default;

    std::unique_ptr<X11Clipboard> x11Clipboard_;
    std::unique_ptr<X11HotKey> keyGrab_;
    std::unique_ptr<X11FocusReturn> x11FocusReturn_;
    std::unique_ptr<X11KeySynthesizer> xtest_;
    std::unique_ptr<X11WindowSystem> x11WindowSystem_;
};

}  // namespace tavelo::platform
