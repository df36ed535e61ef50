// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/Process.h"

namespace tavelo::test {

class WaylandSession;

// Where a session lives and how its clients reach it; the compositor fills in what it makes.
struct SessionPlace {
    std::filesystem::path folder;   // the compositor's home (folder/home) and its files
    std::filesystem::path runtime;  // XDG_RUNTIME_DIR: the Wayland socket
    std::string socket;             // the Wayland socket's path
    std::string busAddress;         // the clients' session bus
};

// One headless compositor of a WaylandSession (KWin, sway, labwc, GNOME Shell): how it starts and
// stops, and what only it can tell. It runs its process and what that starts; the session owns
// the folders, the bus of KWin, sway and labwc, and the clients.
class HeadlessCompositor {
public:
    // Whether the compositor answers a client within `limit` (wayland-info).
    using Answers = std::function<bool(std::chrono::seconds limit)>;

    HeadlessCompositor(WaylandSession& session, SessionPlace& place)
        : session_(session), place_(place) {}
    virtual ~HeadlessCompositor() = default;
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // Starts it and returns once it answers; throws where it does not come up.
    virtual void start(const Answers& answers) = 0;
    // Stops what it started.
    virtual void stop();
    // What its clients need besides the socket and the session bus.
    virtual void addEnvironment(std::map<std::string, std::string>&) const {}
    // Whether a window with this app id is shown and has the keyboard focus.
    virtual bool focused(const std::string& appId) = 0;
    // Whether programs can send key strokes here.
    virtual bool sendsKeys() const { return true; }
    // What the clipboard holds, read without taking the keyboard focus.
    virtual std::string paste();
    // What it wrote to its standard error so far.
    std::string log() const { return process_ ? process_->errors() : ""; }
    // The compositor's process: the shell that wrote its id became it.
    pid_t pid() const { return static_cast<pid_t>(std::stol("0" + shellPid())); }

protected:
    // Starts the compositor's process, with the clients' socket at `socket` (in the runtime
    // folder).
    void launch(std::vector<std::string> argv, const std::string& socket);
    // The process id the compositor's shell wrote to the runtime folder before becoming it.
    std::string shellPid() const;
    // Waits, for what a stop can take, for the compositor that the shell became to end.
    void stopByShellPid();

    WaylandSession& session_;
    SessionPlace& place_;
    std::unique_ptr<Process> process_;
};

}  // namespace tavelo::test
