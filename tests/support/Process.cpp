// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/programs/ProcessTable.h"

namespace tavelo::test {

std::unique_ptr<Process> startKeyAgent() {
    // Its socket in a folder of its own under /tmp, which it removes as it ends.
    return std::make_unique<Process>(std::vector<std::string>{"ssh-agent", "-D"});
}

std::string makeTemporaryDirectory() {
    std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                          "/tavelo-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

namespace {

// The groups that still have a running process among those `leader` started: its own group,
// or with `wholeSession` every group of the session it leads. Ended processes wait as zombies
// for whoever adopted them.
std::set<pid_t> runningGroups(pid_t leader, bool wholeSession) {
    std::set<pid_t> groups;
    const auto processes = platform::ProcessTable::snapshot();
    for (const auto& process : processes.processes()) {
        if ((wholeSession ? process.session : process.group) == leader && !process.ended) {
            groups.insert(process.group);
        }
    }
    return groups;
}

}  // namespace

Process::Process(std::vector<std::string> argv, std::map<std::string, std::string> environment,
                 std::optional<std::string> input, Leads leads)
    : wholeSession_(leads == Leads::Session) {
    folder_ = makeTemporaryDirectory();
    outputFile_ = folder_ + "/stdout";
    errorFile_ = folder_ + "/stderr";
    if (input) {
        inputFile_ = folder_ + "/stdin";
        writeFile(inputFile_, *input);
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // A group of its own, as a shell gives each job: what shares the runner's group (and
        // its leader, or not) is no business of the program under test. A session of its own,
        // as a launcher gives what it starts, for what starts jobs of its own.
        if (wholeSession_) {
            ::setsid();
        } else {
            ::setpgid(0, 0);
        }
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int in = ::open(input ? inputFile_.c_str() : "/dev/null", O_RDONLY);
        const int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (auto& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

Process::~Process() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool Process::running() {
    return !wait(std::chrono::milliseconds(0)).has_value();
}

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
    if (status_) {
        return status_;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Left unreaped until stop(): while it waits for that, its id cannot go to another
        // process, so the group and session named by it stay the ones it led.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_) {
            status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Process::stop() {
    // Once its group is gone, its id may lead another process's group.
    if (pid_ <= 0 || groupStopped_) {
        return;
    }
    groupStopped_ = true;
    // The whole group the process leads: what it started and left (a session bus's services, a
    // compositor's X server) goes with it, also when it has ended already.
    const auto signalAll = [&](int number) {
        ::kill(-pid_, number);
        for (const pid_t group : runningGroups(pid_, wholeSession_)) {
            ::kill(-group, number);
        }
    };
    signalAll(SIGTERM);
    if (!wait(std::chrono::seconds(3))) {
        signalAll(SIGKILL);
        wait(std::chrono::seconds(3));
    }
    if (!eventually([&] { return runningGroups(pid_, wholeSession_).empty(); },
                    std::chrono::seconds(3))) {
        signalAll(SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
}

void Process::signal(int number) {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, number);
        wait(std::chrono::seconds(3));
    }
}

std::string Process::output() const {
    return readFile(outputFile_);
}
std::string Process::errors() const {
    return readFile(errorFile_);
}

namespace {

// The test's children running `executable`: those that run, each with its session, and those
// that have ended and wait to be reaped.
struct Children {
    std::map<pid_t, pid_t> running;
    std::set<pid_t> ended;
};

// By the name in /proc's stat, which an ended process keeps.
Children children(const std::string& executable) {
    Children found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto stat = readFile(entry.path().string() + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            stat.substr(open + 1, close - open - 1) != executable.substr(0, 15)) {
            continue;
        }
        char state = 0;
        pid_t parent = 0;
        pid_t group = 0;
        pid_t session = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group,
                        &session) != 4 ||
            parent != ::getpid()) {
            continue;
        }
        const pid_t pid = std::stoi(entry.path().filename().string());
        if (state == 'Z') {
            found.ended.insert(pid);
        } else {
            found.running.emplace(pid, session);
        }
    }
    return found;
}

}  // namespace

BackgroundProcess::BackgroundProcess(std::vector<std::string> argv,
                                     std::map<std::string, std::string> environment,
                                     std::optional<std::string> input) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const auto executable = std::filesystem::path(argv.front()).filename().string();
    const auto before = children(executable);
    Process first(std::move(argv), std::move(environment), std::move(input));
    if (!first.wait(kColdStart)) {
        errors_ = "it stayed in the foreground: " + first.errors();
        return;
    }
    errors_ = first.errors();
    // The background process leads no session: the one it is in was made by the process that
    // forked it, which has ended. That one is reaped at once, as the system would.
    eventually([&] {
        const auto now = children(executable);
        for (const pid_t ended : now.ended) {
            if (ended != first.pid() && before.ended.count(ended) == 0) {
                ::waitpid(ended, nullptr, WNOHANG);
            }
        }
        for (const auto& [child, session] : now.running) {
            if (before.running.count(child) == 0 && session != child &&
                now.running.count(session) == 0) {
                pid_ = child;
                return true;
            }
        }
        return false;
    });
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const bool ended = eventually([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                  std::chrono::seconds(3));
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<pid_t> BackgroundProcess::pid() const {
    return pid_ > 0 ? std::optional(pid_) : std::nullopt;
}

CommandResult run(std::vector<std::string> argv, std::map<std::string, std::string> environment,
                  std::optional<std::string> input, std::chrono::milliseconds limit) {
    Process process(std::move(argv), std::move(environment), std::move(input));
    const auto status = process.wait(limit);
    return {status.value_or(-1), process.output()};
}

}  // namespace tavelo::test
