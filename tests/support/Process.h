// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavelo::test {

// A child process leading a process group of its own, stopped with that group (SIGTERM, then
// SIGKILL) when this object goes; or leading a session, stopped with every group in it.
class Process {
public:
    enum class Leads { Group, Session };

    // Starts `argv` with the current environment plus `environment`; stdin from `input` when
    // given (else /dev/null); stdout captured into a file read by output().
    Process(std::vector<std::string> argv, std::map<std::string, std::string> environment = {},
            std::optional<std::string> input = std::nullopt, Leads leads = Leads::Group);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status, or none if it is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    void stop();
    // Sends `number` (SIGKILL, say) and waits for the end.
    void signal(int number);
    std::string output() const;
    std::string errors() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool wholeSession_;
    bool groupStopped_ = false;
    std::string folder_;
    std::string outputFile_;
    std::string errorFile_;
    std::string inputFile_;
};

// A program that forks into the background twice, into a session its first fork makes (xsel), run
// as users run it: the process left in the background is taken in by the test (which becomes
// the subreaper of its orphans), found by its parent and program, and stopped by its process id
// when this object goes.
class BackgroundProcess {
public:
    BackgroundProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment,
                      std::optional<std::string> input = std::nullopt);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // None when the program stayed in the foreground or has ended.
    std::optional<pid_t> pid() const;
    std::string errors() const { return errors_; }

private:
    pid_t pid_ = -1;
    std::string errors_;
};

struct CommandResult {
    int status;
    std::string output;
};

// Runs a command to its end (at most `limit`), feeding it `input`.
CommandResult run(std::vector<std::string> argv,
                  std::map<std::string, std::string> environment = {},
                  std::optional<std::string> input = std::nullopt,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// How long a server, compositor, window manager or the program may take to come up (or, for a
// start that hands its request over, to end) when nothing of it is in the page cache yet and the
// machine is busy: seconds, where a warm start takes tenths.
inline constexpr std::chrono::seconds kColdStart{60};

// Polls `condition` every 10 ms until it holds or `limit` passes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5));

// The key agent a Debian session starts for its user (ssh-agent). Like a password tool, it closes
// itself to its own user.
std::unique_ptr<Process> startKeyAgent();

std::string makeTemporaryDirectory();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace tavelo::test

#include "support/Process.inl"
