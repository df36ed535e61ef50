#include "platform/x11/ClipboardOwner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavelo::platform {
namespace {

// Command-line password tools that copy secrets without marking them (checked against each
// one's clipboard code or documentation): KeePassXC's command line, the standard Unix password
// store and the tools built on it, gopass, LastPass's command line.
constexpr std::array<std::string_view, 6> kPasswordTools = {"keepassxc-cli", "pass",   "passmenu",
                                                            "rofi-pass",     "gopass", "lpass"};

// Interpreters whose first argument names the program that actually runs.
constexpr std::array<std::string_view, 6> kInterpreters = {"sh",  "bash",    "dash",
                                                           "zsh", "python3", "perl"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct Lineage {
    pid_t parent = 0;
    pid_t group = 0;
};

std::optional<Lineage> lineageOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;
    }
    // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    Lineage lineage;
    rest >> state >> lineage.parent >> lineage.group;
    return rest ? std::optional(lineage) : std::nullopt;
}

OwnerProcess describe(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    OwnerProcess process;
    std::error_code error;
    process.executable = fileName(std::filesystem::read_symlink(folder + "/exe", error).string());
    std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
    for (std::string argument; std::getline(cmdline, argument, '\0');) {
        process.argv.push_back(argument);
    }
    return process;
}

void addWithAncestors(pid_t pid, std::vector<OwnerProcess>& family) {
    constexpr int kDepth = 4;
    for (int depth = 0; pid > 1 && depth < kDepth; ++depth) {
        const auto lineage = lineageOf(pid);
        if (!lineage) {
            return;
        }
        family.push_back(describe(pid));
        pid = lineage->parent;
    }
}

}  // namespace

std::vector<OwnerProcess> ownerFamily(pid_t pid) {
    std::vector<OwnerProcess> family;
    addWithAncestors(pid, family);
    const auto lineage = lineageOf(pid);
    if (!lineage || lineage->group == pid) {
        return family;
    }
    if (lineageOf(lineage->group)) {
        addWithAncestors(lineage->group, family);
        return family;
    }
    // The leader is gone (a script that started the helper and ended): the group's other
    // members, such as a script's subshell that waits to clear the clipboard, tell.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        const auto member = static_cast<pid_t>(std::stol(name));
        if (const auto other = lineageOf(member);
            member != pid && other && other->group == lineage->group) {
            family.push_back(describe(member));
        }
    }
    return family;
}

bool fromPasswordTool(const std::vector<OwnerProcess>& processes) {
    for (const auto& process : processes) {
        if (among(kPasswordTools, process.executable)) {
            return true;
        }
        const bool interpreted =
            among(kInterpreters, process.executable) || process.executable.starts_with("python");
        if (!interpreted) {
            continue;
        }
        // The script: the first argument after the interpreter's own options.
        const auto script =
            std::find_if(process.argv.begin() + (process.argv.empty() ? 0 : 1), process.argv.end(),
                         [](const std::string& a) { return !a.starts_with('-'); });
        if (script != process.argv.end() && among(kPasswordTools, fileName(*script))) {
            return true;
        }
    }
    return false;
}

}  // namespace tavelo::platform
