#include "platform/desktop/ProcessTable.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

std::optional<ProcessInfo> readProcess(const std::filesystem::path& folder, pid_t pid) {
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
    std::ifstream cmdline(folder / "cmdline", std::ios::binary);
    for (std::string argument; std::getline(cmdline, argument, '\0');) {
        process.argv.push_back(argument);
    }
    return process;
}

}  // namespace

ProcessTable::ProcessTable(std::vector<ProcessInfo> processes) : processes_(std::move(processes)) {
    std::sort(processes_.begin(), processes_.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
}

ProcessTable ProcessTable::snapshot() {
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
            if (auto process = readProcess(entry.path(), pid)) {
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

std::optional<pid_t> waylandCompositorProcess() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    std::string path = display;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr) {
            return std::nullopt;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<pid_t> compositor;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) {
        compositor = peer.pid;
    }
    ::close(fd);
    return compositor;
}

}  // namespace tavelo::platform
