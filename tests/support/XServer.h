// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/Process.h"

namespace tavelo::test {

// An Xvfb of our own on a free display, optionally with a window manager (and the session bus
// some of them need), stopped (by process id) when this object goes.
//
// Keys sent with xdotool come through XTEST. Where a test needs keys held on a real keyboard
// device, the server is an Xephyr inside an Xvfb instead: keys pressed on the outer server
// reach it through its own keyboard device (see onKeyboard).
class XServer {
public:
    struct Options {
        std::string windowManager = "";  // "openbox", "xfwm4", "fluxbox"; empty for none
        bool trayHost = false;           // a panel that holds tray icons
        std::string layout = "";         // a keyboard layout for setxkbmap, e.g. "es"; empty for us
        bool keyboardDevice = false;     // Xephyr inside an Xvfb, for onKeyboard
    };
    XServer() : XServer(Options{}) {}
    explicit XServer(Options options);
    ~XServer();

    const std::string& display() const { return display_; }
    std::map<std::string, std::string> environment() const;

    // Puts `text` on CLIPBOARD with xclip, which keeps serving it until another client takes
    // the selection; returns once the copy is in place.
    void copy(const std::string& text);
    // Starts the clipboard_owner helper with `arguments`; returns once it owns CLIPBOARD.
    std::unique_ptr<Process> takeClipboard(const std::string& ownerBinary,
                                           std::vector<std::string> arguments);
    // What `xclip -o` reads from CLIPBOARD.
    std::string paste(const std::string& target = "UTF8_STRING");

    // Runs xdotool with `arguments` (keydown Control_L, key 2) on the outer server, whose keys
    // reach this one through its keyboard device. Needs Options::keyboardDevice.
    void onKeyboard(std::vector<std::string> arguments);

private:
    std::unique_ptr<Process> outerServer_;
    std::string outerDisplay_;
    std::unique_ptr<Process> server_;
    std::filesystem::path sessionFolder_;
    std::unique_ptr<Process> sessionBus_;
    std::unique_ptr<Process> keyAgent_;
    std::string busAddress_;
    std::unique_ptr<Process> windowManager_;
    std::unique_ptr<Process> trayHost_;
    std::vector<std::unique_ptr<Process>> owners_;
    std::string display_;
};

}  // namespace tavelo::test
