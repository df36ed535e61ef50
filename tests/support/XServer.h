#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/Process.h"

namespace tavelo::test {

// An Xvfb of our own on a free display, optionally with a window manager (and the session bus
// some of them need), stopped (by process id) when this object goes.
class XServer {
public:
    struct Options {
        std::string windowManager = "";  // "openbox", "xfwm4", "fluxbox"; empty for none
        bool trayHost = false;           // trayer, which holds tray icons
        std::string layout = "";         // a keyboard layout for setxkbmap, e.g. "es"; empty for us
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

private:
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> sessionBus_;
    std::string busAddress_;
    std::unique_ptr<Process> windowManager_;
    std::unique_ptr<Process> trayHost_;
    std::vector<std::unique_ptr<Process>> owners_;
    std::string display_;
};

}  // namespace tavelo::test
