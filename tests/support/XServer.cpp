// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XServer.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/x11/X11Connection.h"
#include "support/Mounts.h"

namespace tavelo::test {

namespace {

// Starts an X server that writes the display number it chose to the descriptor named by the
// argument after "-displayfd"; returns the process and sets `display`.
std::unique_ptr<Process> startServer(std::vector<std::string> argv,
                                     const std::map<std::string, std::string>& environment,
                                     std::string& display) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(pipeFds[1])});
    auto server = std::make_unique<Process>(argv, environment);
    ::close(pipeFds[1]);
    std::string number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        throw std::runtime_error(argv.front() + " did not start");
    }
    display = ":" + number;
    return server;
}

// The window that owns `selection` on `x`'s server, or none.
xcb_window_t selectionOwner(platform::X11Connection& x, xcb_atom_t selection) {
    platform::XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        x.get(), xcb_get_selection_owner(x.get(), selection), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_NONE};
}

}  // namespace

XServer::XServer(Options options) {
    const std::vector<std::string> xvfb = {"Xvfb", "-nolisten",   "tcp",     "-screen",
                                           "0",    "1280x800x24", "-noreset"};
    if (!options.keyboardDevice) {
        server_ = startServer(xvfb, {}, display_);
    } else {
        outerServer_ = startServer(xvfb, {}, outerDisplay_);
        server_ = startServer(
            {"Xephyr", "-nolisten", "tcp", "-screen", "1200x760", "-no-host-grab", "-noreset"},
            {{"DISPLAY", outerDisplay_}}, display_);
        // The outer server sends its keys to Xephyr's window while it has the focus and the
        // pointer.
        const std::map<std::string, std::string> outer = {{"DISPLAY", outerDisplay_}};
        const auto xephyrShown = [&] {
            return run({"xdotool", "search", "--class", "Xephyr"}, outer).status == 0;
        };
        eventually(xephyrShown);
        onKeyboard({"search", "--class", "Xephyr", "windowfocus", "--sync", "mousemove", "--window",
                    "%1", "600", "380"});
    }
    if (!options.windowManager.empty()) {
        // Some window managers read their settings over the session bus. The window manager and
        // what the bus starts (a settings daemon, the desktop portal and its document store)
        // have a home and a runtime folder of this session's, not the user's.
        sessionFolder_ = makeTemporaryDirectory();
        const auto runtime = sessionFolder_ / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(sessionFolder_ / "home");
        const std::map<std::string, std::string> sessionPlaces = {
            {"HOME", (sessionFolder_ / "home").string()}, {"XDG_RUNTIME_DIR", runtime.string()}};
        sessionBus_ = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"},
            sessionPlaces);
        const bool busUp = eventually(
            [&] {
                busAddress_ = sessionBus_->output();
                return busAddress_.find('\n') != std::string::npos;
            },
            kColdStart);
        if (!busUp) {
            throw std::runtime_error("the session bus did not come up");
        }
        busAddress_ = busAddress_.substr(0, busAddress_.find('\n'));
        keyAgent_ = startKeyAgent();
        std::vector<std::string> command = {options.windowManager};
        if (options.windowManager == "openbox") {
            command.push_back("--sm-disable");
        } else if (options.windowManager == "xfwm4") {
            command.push_back("--compositor=off");
        }
        auto windowManagerEnvironment = environment();
        windowManagerEnvironment.insert(sessionPlaces.begin(), sessionPlaces.end());
        windowManager_ = std::make_unique<Process>(command, windowManagerEnvironment);
        const bool managed = eventually(
            [&] {
                return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, environment())
                           .output.find("window id") != std::string::npos;
            },
            kColdStart);
        if (!managed) {
            throw std::runtime_error(options.windowManager + " did not come up");
        }
    }
    if (!options.layout.empty()) {
        run({"setxkbmap", "-layout", options.layout}, environment());
    }
    if (options.trayHost) {
        trayHost_ = std::make_unique<Process>(
            std::vector<std::string>{"tint2", "-c", TRAY_HOST_CONFIG}, environment());
        // Hosting once it owns the tray's selection.
        auto x = platform::X11Connection::open(display_.c_str());
        const xcb_atom_t tray = x->atom("_NET_SYSTEM_TRAY_S0");
        const bool hosting =
            eventually([&] { return selectionOwner(*x, tray) != XCB_NONE; }, kColdStart);
        if (!hosting) {
            throw std::runtime_error("the tray host did not come up");
        }
    }
}

XServer::~XServer() {
    owners_.clear();
    trayHost_.reset();
    windowManager_.reset();
    keyAgent_.reset();
    sessionBus_.reset();
    server_.reset();
    outerServer_.reset();
    if (!sessionFolder_.empty()) {
        unmountWithin(sessionFolder_);
        std::error_code ignored;
        std::filesystem::remove_all(sessionFolder_, ignored);
    }
}

std::map<std::string, std::string> XServer::environment() const {
    // Only this server: a Wayland session the tests run in is none of theirs.
    std::map<std::string, std::string> environment = {{"DISPLAY", display_},
                                                      {"WAYLAND_DISPLAY", ""}};
    if (!busAddress_.empty()) {
        environment["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    }
    return environment;
}

void XServer::copy(const std::string& text) {
    // -quiet keeps xclip in the foreground, so it is ours to stop.
    // Reading CLIPBOARD before xclip owns it would ask the previous owner, which may be the
    // test's own clipboard, not served while this waits.
    auto x = platform::X11Connection::open(display_.c_str());
    const xcb_atom_t clipboard = x->atom("CLIPBOARD");
    const auto owner = [&] { return selectionOwner(*x, clipboard); };
    const xcb_window_t before = owner();
    owners_.push_back(std::make_unique<Process>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i"}, environment(),
        text));
    eventually([&] { return owner() != before; });
    eventually([&] { return paste() == text; });
    // Leave the owners of earlier copies, which exit once they lose the selection, to be reaped.
    std::erase_if(owners_, [](const std::unique_ptr<Process>& owner) { return !owner->running(); });
}

std::unique_ptr<Process> XServer::takeClipboard(const std::string& ownerBinary,
                                                std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ownerBinary);
    auto owner = std::make_unique<Process>(arguments, environment());
    eventually([&] { return owner->output() == "ready\n"; }, kColdStart);
    return owner;
}

void XServer::onKeyboard(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    run(arguments, {{"DISPLAY", outerDisplay_}});
}

std::string XServer::paste(const std::string& target) {
    return run({"xclip", "-o", "-selection", "clipboard", "-t", target}, environment()).output;
}

}  // namespace tavelo::test
