#include "platform/x11/ClipboardOwner.h"

#include <algorithm>
#include <array>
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

std::optional<pid_t> parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent > 1 ? std::optional(parent) : std::nullopt;
}

}  // namespace

std::vector<OwnerProcess> processAndAncestors(pid_t pid, int depth) {
    std::vector<OwnerProcess> processes;
    for (std::optional<pid_t> current = pid; current && depth-- > 0; current = parentOf(*current)) {
        const std::string folder = "/proc/" + std::to_string(*current);
        OwnerProcess process;
        std::error_code error;
        process.executable =
            fileName(std::filesystem::read_symlink(folder + "/exe", error).string());
        std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
        for (std::string argument; std::getline(cmdline, argument, '\0');) {
            process.argv.push_back(argument);
        }
        if (process.executable.empty() && process.argv.empty()) {
            break;
        }
        processes.push_back(std::move(process));
    }
    return processes;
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
