// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/HeadlessCompositor.h"

namespace tavelo::test {

// A wlroots compositor, headless. sway refuses root, and labwc should not have it: as root,
// they run as an ordinary user, whose files the session's are, and the clients reach their
// socket by path. A headless wlroots seat has a keyboard only while a virtual one exists: one is
// kept for as long as the compositor runs.
class WlrootsCompositor : public HeadlessCompositor {
public:
    using HeadlessCompositor::HeadlessCompositor;

    void start(const Answers& answers) override;
    void stop() override;

protected:
    // The compositor's command, its configuration written; `socket`: the name it gives its first
    // socket.
    virtual std::vector<std::string> command() = 0;
    virtual std::string socketName() const = 0;
    // Once it answers.
    virtual void started() {}

private:
    std::unique_ptr<Process> keyboard_;
};

class SwayCompositor : public WlrootsCompositor {
public:
    using WlrootsCompositor::WlrootsCompositor;

    void addEnvironment(std::map<std::string, std::string>& environment) const override;
    bool focused(const std::string& appId) override;

private:
    std::vector<std::string> command() override;
    std::string socketName() const override { return "wayland-1"; }
    void started() override;

    std::string ipcSocket_;
};

// Debian has labwc from 13 on.
class LabwcCompositor : public WlrootsCompositor {
public:
    using WlrootsCompositor::WlrootsCompositor;

    // Through the foreign-toplevel protocol that labwc offers any client.
    bool focused(const std::string& appId) override;

private:
    std::vector<std::string> command() override;
    std::string socketName() const override { return "wayland-0"; }
};

}  // namespace tavelo::test
