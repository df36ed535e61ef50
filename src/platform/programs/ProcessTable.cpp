// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/ProcessTable.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace tavelo::platform {
namespace {

// The whole of a small file of /proc, read with plain system calls: a copy reads hundreds.
std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    ssize_t read = 0;
    while ((read = ::read(fd, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(read));
    }
    ::close(fd);
    return read < 0 ? std::nullopt : std::optional(std::move(content));
}

// A file of strings each ended by a NUL, as the command line and the environment are.
std::vector<std::string> readStrings(const std::string& path) {
    std::vector<std::string> strings;
    const auto content = readSmallFile(path).value_or("");
    for (std::size_t start = 0; start < content.size();) {
        const auto end = std::min(content.find('\0', start), content.size());
        strings.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

// Whether the process's real and effective user are this process's own, from its status.
bool runsAsThisUser(const std::string& folder) {
    const auto status = readSmallFile(folder + "/status");
    const auto line = status ? status->find("\nUid:") : std::string::npos;
    if (line == std::string::npos) {
        return false;
    }
    unsigned real = 0;
    unsigned effective = 0;
    return std::sscanf(status->c_str() + line + 5, "%u %u", &real, &effective) == 2 &&
           real == ::getuid() && effective == ::getuid();
}

// The name a process closed to its user gives itself: the kernel's copy of its program's file
// name (at most 15 bytes), or its first argument's file name where that is the longer name.
std::string givenName(const std::string& folder, std::string shortName) {
    constexpr std::size_t kShortNameMost = 15;
    if (shortName.size() == kShortNameMost) {
        const auto argv = readStrings(folder + "/cmdline");
        if (!argv.empty()) {
            auto name = std::filesystem::path(argv.front()).filename().string();
            if (name.starts_with(shortName)) {
                return name;
            }
        }
    }
    return shortName;
}

// The process's place among the others and its program (none for a kernel thread, another
// user's, or one that has ended); none at all when it is gone.
std::optional<ProcessInfo> readProcessIn(const std::string& folder, pid_t pid) {
    const auto stat = readSmallFile(folder + "/stat");
    // "pid (name) state ppid pgrp session ...": the name may hold spaces and parentheses.
    const auto open = stat ? stat->find('(') : std::string::npos;
    const auto close = stat ? stat->rfind(')') : std::string::npos;
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessInfo process;
    process.pid = pid;
    char state = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %d %d %d", &state, &process.parent,
                    &process.group, &process.session) != 4) {
        return std::nullopt;
    }
    process.ended = state == 'Z';
    char target[4096];
    const auto length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        process.executable =
            std::filesystem::path(std::string(target, static_cast<std::size_t>(length)))
                .filename()
                .string();
    } else if (errno == EACCES && !process.ended && runsAsThisUser(folder)) {
        process.hidden = true;
        process.executable = givenName(folder, stat->substr(open + 1, close - open - 1));
    }
    return process;
}

void readDetails(const std::string& folder, ProcessInfo& process) {
    process.argv = readStrings(folder + "/cmdline");
    process.environment = readStrings(folder + "/environ");
}

std::optional<ProcessInfo> readProcessIn(
    const std::string& folder, pid_t pid,
    const std::function<bool(const ProcessInfo&)>& withDetails) {
    auto process = readProcessIn(folder, pid);
    if (process && withDetails && withDetails(*process)) {
        readDetails(folder, *process);
        // One that ends while it is read shows an empty environment, as if it hid it.
        if (process->environment.empty() && !process->ended) {
            const auto again = readProcessIn(folder, pid);
            process->ended = !again || again->ended;
        }
    }
    return process;
}

}  // namespace

ProcessTable::ProcessTable(std::vector<ProcessInfo> processes) : processes_(std::move(processes)) {
    std::sort(processes_.begin(), processes_.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
}

ProcessTable ProcessTable::snapshot(const std::function<bool(const ProcessInfo&)>& withDetails) {
    // /proc is read one process at a time. A program that starts a child and ends meanwhile (a
    // helper forking into the background, a script leaving its subshell behind) can be missed
    // with the child: the child not yet forked when the folder was listed, the parent gone, or
    // ended and nameless, when it was read. Another pass, listed after, sees the child; so passes
    // go on while one finds a process gone or newly ended, and the table keeps what any saw.
    constexpr int kMostPasses = 4;
    std::map<pid_t, ProcessInfo> seen;
    std::set<pid_t> ended;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        bool changed = false;
        std::set<pid_t> endedNow;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
                continue;
            }
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (seen.contains(pid) && !ended.contains(pid)) {
                continue;
            }
            auto process = readProcessIn(entry.path().string(), pid, withDetails);
            if (!process) {
                changed = true;
                continue;
            }
            if (process->ended) {
                endedNow.insert(pid);
                changed = changed || !ended.contains(pid);
            }
            seen.insert_or_assign(pid, std::move(*process));
        }
        ended = std::move(endedNow);
        if (!changed) {
            break;
        }
    }
    std::vector<ProcessInfo> processes;
    processes.reserve(seen.size());
    for (auto& [pid, process] : seen) {
        processes.push_back(std::move(process));
    }
    return ProcessTable(std::move(processes));
}

void ProcessTable::put(ProcessInfo process) {
    const auto at =
        std::lower_bound(processes_.begin(), processes_.end(), process.pid,
                         [](const ProcessInfo& known, pid_t wanted) { return known.pid < wanted; });
    if (at != processes_.end() && at->pid == process.pid) {
        *at = std::move(process);
    } else {
        processes_.insert(at, std::move(process));
    }
}

void ProcessTable::forget(const std::function<bool(const ProcessInfo&)>& gone) {
    std::erase_if(processes_, gone);
}

const ProcessInfo* ProcessTable::find(pid_t pid) const {
    const auto found = std::lower_bound(
        processes_.begin(), processes_.end(), pid,
        [](const ProcessInfo& process, pid_t wanted) { return process.pid < wanted; });
    return found != processes_.end() && found->pid == pid ? &*found : nullptr;
}

std::optional<ProcessInfo> readProcess(pid_t pid,
                                       const std::function<bool(const ProcessInfo&)>& withDetails) {
    return readProcessIn("/proc/" + std::to_string(pid), pid, withDetails);
}

std::optional<ProcessInfo> readProcess(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    auto process = readProcessIn(folder, pid);
    if (process) {
        readDetails(folder, *process);
    }
    return process;
}

std::optional<pid_t> peerProcess(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) {
        return std::nullopt;
    }
    return peer.pid;
}

}  // namespace tavelo::platform
