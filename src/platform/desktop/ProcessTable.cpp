#include "platform/desktop/ProcessTable.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tavelo::platform {
namespace {

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file of strings each ended by a NUL, as the command line and the environment are.
std::vector<std::string> readStrings(const std::filesystem::path& file) {
    std::vector<std::string> strings;
    std::ifstream in(file, std::ios::binary);
    for (std::string string; std::getline(in, string, '\0');) {
        strings.push_back(string);
    }
    return strings;
}

std::optional<ProcessInfo> readProcessIn(const std::filesystem::path& folder, pid_t pid) {
    std::ifstream stat(folder / "stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;  // gone meanwhile
    }
    // "pid (name) state ppid pgrp session ...": the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    ProcessInfo process;
    process.pid = pid;
    rest >> state >> process.parent >> process.group >> process.session;
    if (!rest) {
        return std::nullopt;
    }
    std::error_code error;
    process.executable = fileName(std::filesystem::read_symlink(folder / "exe", error).string());
    process.argv = readStrings(folder / "cmdline");
    return process;
}

}  // namespace

ProcessTable::ProcessTable(std::vector<ProcessInfo> processes) : processes_(std::move(processes)) {
    std::sort(processes_.begin(), processes_.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
}

ProcessTable ProcessTable::snapshot(
    const std::function<bool(const ProcessInfo&)>& withEnvironment) {
    // /proc is read one process at a time. A program that starts a child and ends meanwhile (a
    // script leaving its subshell behind) can be missing twice: not yet forked when the folder
    // was listed, gone when its parent was read. Another pass, listed after, sees the child; so
    // passes go on until one loses none of what it listed, and the table keeps what any saw.
    constexpr int kMostPasses = 4;
    std::map<pid_t, ProcessInfo> seen;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        bool lostOne = false;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
                continue;
            }
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (seen.contains(pid)) {
                continue;
            }
            if (auto process = readProcessIn(entry.path(), pid)) {
                if (withEnvironment && withEnvironment(*process)) {
                    process->environment = readStrings(entry.path() / "environ");
                }
                seen.emplace(pid, std::move(*process));
            } else {
                lostOne = true;
            }
        }
        if (!lostOne) {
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

const ProcessInfo* ProcessTable::find(pid_t pid) const {
    const auto found = std::lower_bound(
        processes_.begin(), processes_.end(), pid,
        [](const ProcessInfo& process, pid_t wanted) { return process.pid < wanted; });
    return found != processes_.end() && found->pid == pid ? &*found : nullptr;
}

std::optional<ProcessInfo> readProcess(pid_t pid) {
    return readProcessIn("/proc/" + std::to_string(pid), pid);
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
