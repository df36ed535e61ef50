#pragma once

#include <memory>

#include "platform/Log.h"
#include "platform/NullServices.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11FocusReturn.h"
#include "platform/x11/X11HotKey.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11WindowSystem.h"

namespace tavelo::platform {

// The services of an X11 session (XWayland's included): the CLIPBOARD selection, a key grab
// for the hot key, XTEST for the paste, and the window manager's hints for the panel. Each part
// talks to the server on a connection of its own.
class X11Desktop {
public:
    // None when no X server can be reached or it cannot watch the clipboard. Clipboard texts
    // longer than `maxTextBytes` are not fetched.
    static std::unique_ptr<X11Desktop> open(Log& log, std::size_t maxTextBytes,
                                            const char* displayName = nullptr);

    Clipboard& clipboard() { return *clipboard_; }
    HotKey& hotKey() { return hotKey_ ? static_cast<HotKey&>(*hotKey_) : noHotKey_; }
    FocusReturn& focusReturn() { return *focusReturn_; }
    KeySynthesizer& keySynthesizer() { return *keySynthesizer_; }
    WindowSystem& windowSystem() { return *windowSystem_; }

private:
    X11Desktop() = default;

    std::unique_ptr<X11Clipboard> clipboard_;
    std::unique_ptr<X11HotKey> hotKey_;
    NoHotKey noHotKey_;
    std::unique_ptr<X11FocusReturn> focusReturn_;
    std::unique_ptr<X11KeySynthesizer> keySynthesizer_;
    std::unique_ptr<X11WindowSystem> windowSystem_;
};

}  // namespace tavelo::platform
