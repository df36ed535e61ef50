// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HeadlessCompositor.h"

#include <signal.h>

#include <fstream>

#include "support/WaylandSession.h"

namespace tavelo::test {
using namespace std::chrono_literals;

void HeadlessCompositor::launch(std::vector<std::string> argv, const std::string& socket) {
    process_ = std::make_unique<Process>(std::move(argv));
    place_.socket = socket;
}

std::string HeadlessCompositor::shellPid() const {
    std::ifstream in(place_.runtime / "pid");
    std::string line;
    std::getline(in, line);
    return line;
}

void HeadlessCompositor::stopByShellPid() {
    if (!process_) {
        return;
    }
    // The shell that started the compositor became the compositor.
    if (const std::string pid = shellPid(); !pid.empty()) {
        ::kill(std::stoi(pid), SIGTERM);
    }
    // Its bus runner then ends the bus, and the bus what it started; cut short, they stay.
    process_->wait(10s);
}

void HeadlessCompositor::stop() {
    if (!process_) {
        return;
    }
    // What the compositor's session started and left (the accessibility bus a toolkit asked
    // for) is in the process group the compositor's process leads.
    ::kill(-process_->pid(), SIGTERM);
    process_.reset();
}

std::string HeadlessCompositor::paste() {
    return run({"timeout", "3", "wl-paste", "--no-newline"}, session_.environment()).output;
}

}  // namespace tavelo::test
