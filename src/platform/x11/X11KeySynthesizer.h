#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string_view>

#include "platform/KeySynthesizer.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// Posts Ctrl+V through XTEST to the focused window, Ctrl+Shift+V when that window belongs to a
// terminal emulator, where Ctrl+V is a control character. Modifier keys the user still holds
// (often the hot key's) are released first, so they do not turn the paste into another shortcut.
class X11KeySynthesizer : public KeySynthesizer {
public:
    explicit X11KeySynthesizer(std::shared_ptr<X11Connection> x);
    bool trusted() const override { return xtest_; }
    void postPaste() override;

private:
    bool focusedWindowIsTerminal();

    std::shared_ptr<X11Connection> x_;
    bool xtest_;
};

// Whether the window class names a terminal emulator (compared without regard to case).
bool isTerminalWindowClass(std::string_view instanceOrClass);

}  // namespace tavelo::platform
