#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/Process.h"

namespace tavelo::test {

// An Xvfb of our own on a free display, optionally with the openbox window manager, stopped
// (by process id) when this object goes.
class XServer {
public:
    struct Options {
        bool windowManager = false;
        bool trayHost = false;  // trayer, which holds tray icons
    };
    XServer() : XServer(Options{}) {}
    explicit XServer(Options options);
    ~XServer();

    const std::string& display() const { return display_; }
    std::map<std::string, std::string> environment() const { return {{"DISPLAY", display_}}; }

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
    std::unique_ptr<Process> windowManager_;
    std::unique_ptr<Process> trayHost_;
    std::vector<std::unique_ptr<Process>> owners_;
    std::string display_;
};

}  // namespace tavelo::test
