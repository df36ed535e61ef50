// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"

namespace tavelo::test {

// Debian's Orca as a screen-reader user's session runs it, on a session whose accessibility bus
// is up: started before the program it listens to, with a preferences folder of its own, its
// speech turned off, and its debug log, which records every utterance, read as it is written
// (through a terminal, which the log's writer flushes line by line). Stopped by process group.
class ScreenReader {
public:
    explicit ScreenReader(std::map<std::string, std::string> session);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Orca lets one of it run per user: another one (a developer's own) keeps the tests' from
    // starting.
    static bool anotherRuns();
    // Orca's major version (43 on Debian 12, 48 on Debian 13).
    static int version();

    // What it has said so far, one utterance each, as spoken (trailing pauses and spaces cut).
    std::vector<std::string> spoken() const;
    // Waits until its log has been quiet for a moment: what it had to say is said.
    bool settles();
    // How far its log has come, and what it logged from `mark` on of how it took keys, focus
    // and events: to tell why a step said what it said.
    std::size_t mark() const;
    std::string trail(std::size_t mark) const;

private:
    void readLog();

    std::string preferences_;
    int terminal_ = -1;
    std::string log_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point lastWrite_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::unique_ptr<Process> orca_;
};

}  // namespace tavelo::test
