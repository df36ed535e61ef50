// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AccessibilityBus.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace tavelo::test {

AccessibilityBus::AccessibilityBus(std::map<std::string, std::string> session)
    : session_(std::move(session)), runtime_(makeTemporaryDirectory()) {
    ::chmod(runtime_.c_str(), 0700);
    auto launcherEnvironment = session_;
    launcherEnvironment["XDG_RUNTIME_DIR"] = runtime_;
    launcher_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
        launcherEnvironment);
    // What a screen reader does at its start: the toolkit turns its accessibility on when it
    // sees this, at its own start. Asked only once this launcher has the bus's name: asked
    // before, the session bus would start a launcher of its own from Debian's service file,
    // which puts its socket in a folder every test of this user shares.
    const bool enabled = eventually([&] {
        const auto owned = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus"},
                               session_);
        if (owned.output.find("true") == std::string::npos) {
            return false;
        }
        return run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                    "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                    "org.a11y.Status", "IsEnabled", "<true>"},
                   session_)
                   .status == 0;
    });
    // The registry runs before any program starts, as in a desktop session, which starts it at
    // login.
    const bool registryUp =
        enabled && eventually([&] {
            return run({"/usr/bin/python3", ATSPI_PANEL_SCRIPT, "desktop"}, session_).status == 0;
        });
    if (!registryUp) {
        throw std::runtime_error("the accessibility bus did not come up: " + launcher_->errors());
    }
}

AccessibilityBus::~AccessibilityBus() {
    // Stopped before its folder is removed, as members would otherwise outlive this body.
    launcher_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

std::vector<std::string> AccessibilityBus::tavelosTree() const {
    Process reader({"/usr/bin/python3", ATSPI_PANEL_SCRIPT, "tree"}, session_);
    if (reader.wait(kColdStart) != 0) {
        // A failed run yields one line shaped like a tree entry, carrying the script's errors.
        return {"0|(unreadable)|" + reader.errors()};
    }
    std::vector<std::string> lines;
    std::istringstream in(reader.output());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::unique_ptr<Process> AccessibilityBus::listen() const {
    // AT-SPI's client library aborts when the accessibility bus does not answer its registration
    // (seen once with every core of the machine busy with tests): a listener that died so is
    // started once more.
    for (int attempt = 0;; ++attempt) {
        auto listener = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/python3", ATSPI_PANEL_SCRIPT, "events"}, session_);
        const auto ready = [&] { return listener->output().find("ready\n") != std::string::npos; };
        eventually([&] { return ready() || !listener->running(); });
        if (ready()) {
            return listener;
        }
        if (listener->running() || attempt == 1) {
            throw std::runtime_error("the event listener did not start: " + listener->errors());
        }
    }
}

}  // namespace tavelo::test
