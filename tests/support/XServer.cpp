#include "support/XServer.h"

#include <unistd.h>

#include <stdexcept>

namespace tavelo::test {

XServer::XServer(Options options) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Xvfb writes the display number it chose to the inherited pipe.
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-nolisten",
                                 "tcp", "-screen", "0", "1280x800x24", "-noreset"});
    ::close(pipeFds[1]);
    std::string number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
    if (!options.windowManager.empty()) {
        // Some window managers read their settings over the session bus.
        sessionBus_ = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"});
        eventually([&] {
            busAddress_ = sessionBus_->output();
            return busAddress_.find('\n') != std::string::npos;
        });
        busAddress_ = busAddress_.substr(0, busAddress_.find('\n'));
        std::vector<std::string> command = {options.windowManager};
        if (options.windowManager == "openbox") {
            command.push_back("--sm-disable");
        } else if (options.windowManager == "xfwm4") {
            command.push_back("--compositor=off");
        }
        windowManager_ = std::make_unique<Process>(command, environment());
        eventually([&] {
            return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, environment())
                       .output.find("window id") != std::string::npos;
        });
    }
    if (!options.layout.empty()) {
        run({"setxkbmap", "-layout", options.layout}, environment());
    }
    if (options.trayHost) {
        trayHost_ = std::make_unique<Process>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24", "--SetDockType", "true"},
            environment());
        eventually([&] {
            return run({"xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"}, environment())
                           .status == 0 &&
                   run({"xdotool", "search", "--classname", "trayer"}, environment()).status == 0;
        });
    }
}

XServer::~XServer() {
    owners_.clear();
    trayHost_.reset();
    windowManager_.reset();
    sessionBus_.reset();
    server_.reset();
}

std::map<std::string, std::string> XServer::environment() const {
    std::map<std::string, std::string> environment = {{"DISPLAY", display_}};
    if (!busAddress_.empty()) {
        environment["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    }
    return environment;
}

void XServer::copy(const std::string& text) {
    // -quiet keeps xclip in the foreground, so it is ours to stop.
    owners_.push_back(std::make_unique<Process>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i"}, environment(),
        text));
    eventually([&] { return paste() == text; });
    // Leave the owners of earlier copies, which exit once they lose the selection, to be reaped.
    std::erase_if(owners_, [](const std::unique_ptr<Process>& owner) { return !owner->running(); });
}

std::unique_ptr<Process> XServer::takeClipboard(const std::string& ownerBinary,
                                                std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ownerBinary);
    auto owner = std::make_unique<Process>(arguments, environment());
    eventually([&] { return owner->output() == "ready\n"; });
    return owner;
}

std::string XServer::paste(const std::string& target) {
    return run({"xclip", "-o", "-selection", "clipboard", "-t", target}, environment()).output;
}

}  // namespace tavelo::test
