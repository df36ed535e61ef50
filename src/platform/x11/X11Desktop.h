#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string_view>

#include "platform/FocusReturn.h"
#include "platform/KeySynthesizer.h"
#include "platform/x11/X11Connection.h"

namespace tavelo::platform {

// Gives the focus back to the window that was active before the panel, through the window
// manager (_NET_ACTIVE_WINDOW) and directly, so it works with or without a window manager.
class X11FocusReturn : public FocusReturn {
public:
    explicit X11FocusReturn(std::shared_ptr<X11Connection> x) : x_(std::move(x)) {}
    void rememberActiveWindow() override;
    void giveFocusBack() override;

private:
    std::shared_ptr<X11Connection> x_;
    xcb_window_t remembered_ = XCB_NONE;
};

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
