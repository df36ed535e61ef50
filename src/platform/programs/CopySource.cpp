// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/CopySource.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>

namespace tavelo::platform {
namespace {

// Command-line password tools that copy secrets without marking them (checked against each
// one's clipboard code or documentation): KeePassXC's command line, the standard Unix password
// store and the tools built on it, gopass, LastPass's command line.
constexpr std::array<std::string_view, 6> kPasswordTools = {"keepassxc-cli", "pass",   "passmenu",
                                                            "rofi-pass",     "gopass", "lpass"};

// Programs that take the clipboard for another and fork into the background to hold it.
constexpr std::array<std::string_view, 3> kClipboardHelpers = {"xclip", "xsel", "wl-copy"};

// Programs that keep a clipboard history and take the clipboard over when its owner goes, on
// Debian: KDE's Klipper (on its own, or inside Plasma's shell), Xfce's clipman, Parcellite,
// CopyQ, ClipIt, Diodon, GPaste.
constexpr std::array<std::string_view, 8> kClipboardKeepers = {
    "klipper", "plasmashell", "xfce4-clipman", "parcellite",
    "copyq",   "clipit",      "diodon",        "gpaste-daemon"};

// Interpreters whose first argument names the program that actually runs.
constexpr std::array<std::string_view, 6> kInterpreters = {"sh",  "bash",    "dash",
                                                           "zsh", "python3", "perl"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isInterpreter(std::string_view executable) {
    return among(kInterpreters, executable) || executable.starts_with("python");
}

// A tool known by its own name or by the script its interpreter runs.
bool isNamedPasswordTool(const ProcessInfo& process) {
    if (among(kPasswordTools, process.executable)) {
        return true;
    }
    if (!isInterpreter(process.executable) || process.argv.empty()) {
        return false;
    }
    // The script: the first argument after the interpreter's own options.
    const auto script = std::find_if(process.argv.begin() + 1, process.argv.end(),
                                     [](const std::string& a) { return !a.starts_with('-'); });
    return script != process.argv.end() &&
           among(kPasswordTools, std::filesystem::path(*script).filename().string());
}

// Within a copy's own family, a process that closed itself to its own user is never taken for an
// ordinary program: password tools do so to keep their memory to themselves (keepassxc-cli), and
// what it runs cannot be told. Elsewhere such a process is as likely an agent or a browser's
// sandbox, and is judged by its name alone.
bool isPasswordTool(const ProcessInfo& process) {
    return process.hidden || isNamedPasswordTool(process);
}

bool anyAncestorIsPasswordTool(const ProcessTable& processes, const ProcessInfo* process) {
    // Far enough for a tool run from a wrapper script run by a launcher; not up to the desktop.
    constexpr int kDepth = 4;
    for (int depth = 0; process != nullptr && process->pid > 1 && depth < kDepth; ++depth) {
        if (isPasswordTool(*process)) {
            return true;
        }
        process = processes.find(process->parent);
    }
    return false;
}

bool familyHasPasswordTool(const ProcessTable& processes, const ProcessInfo& process) {
    if (anyAncestorIsPasswordTool(processes, &process) ||
        anyAncestorIsPasswordTool(processes, processes.find(process.group))) {
        return true;
    }
    if (const auto* leader = processes.find(process.session);
        leader != nullptr && isPasswordTool(*leader)) {
        return true;
    }
    return std::any_of(processes.processes().begin(), processes.processes().end(),
                       [&](const ProcessInfo& member) {
                           return member.group == process.group && isPasswordTool(member);
                       });
}

// A helper that started a new session and whose group holds nothing else (xsel does so) tells
// nothing of who started it.
bool untraceable(const ProcessTable& processes, const ProcessInfo& helper) {
    const auto* leader = processes.find(helper.session);
    if (leader != nullptr && leader->pid != helper.pid) {
        return false;
    }
    return std::none_of(processes.processes().begin(), processes.processes().end(),
                        [&](const ProcessInfo& member) {
                            return member.group == helper.group && member.pid != helper.pid;
                        });
}

// ":1.0" and ":1" name the same X display.
std::string_view withoutScreen(std::string_view display) {
    const auto colon = display.rfind(':');
    const auto dot = display.rfind('.');
    return colon != std::string_view::npos && dot != std::string_view::npos && dot > colon
               ? display.substr(0, dot)
               : display;
}

std::optional<std::string> variable(const ProcessInfo& process, std::string_view name) {
    for (const auto& entry : process.environment) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// The file a path names, as the system tells files apart; none where it is not there.
std::optional<std::pair<dev_t, ino_t>> fileId(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::pair(status.st_dev, status.st_ino);
}

// Two names of one socket: the same path, or a link to it (std::filesystem does not compare
// sockets).
bool sameSocket(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    const auto id = fileId(a);
    return id && id == fileId(b);
}

// A process whose environment cannot be read counts as started for any display.
bool startedFor(const ProcessInfo& helper, const CopyDisplay& display) {
    if (helper.environment.empty()) {
        return true;
    }
    const auto value = variable(helper, display.variable);
    if (!value) {
        return false;
    }
    if (display.variable == "WAYLAND_DISPLAY") {
        const auto runtime = variable(helper, "XDG_RUNTIME_DIR");
        return sameSocket(waylandSocketPath(value->c_str(), runtime ? runtime->c_str() : nullptr),
                          display.name);
    }
    return withoutScreen(*value) == withoutScreen(display.name);
}

}  // namespace

std::string waylandSocketPath(const char* name, const char* runtime) {
    const std::string display = name != nullptr && *name != '\0' ? name : "wayland-0";
    if (display.front() == '/' || runtime == nullptr) {
        return display;
    }
    return std::string(runtime) + "/" + display;
}

bool isClipboardKeeper(std::string_view executable) {
    return among(kClipboardKeepers, executable);
}

bool needsDetails(const ProcessInfo& process) {
    return among(kClipboardHelpers, process.executable) ||
           among(kPasswordTools, process.executable) || isInterpreter(process.executable);
}

CopySource copySource(const ProcessTable& processes, std::optional<pid_t> owner,
                      const CopyDisplay& display) {
    if (owner) {
        if (const auto* process = processes.find(*owner)) {
            return familyHasPasswordTool(processes, *process) ? CopySource::PasswordTool
                                                              : CopySource::Ordinary;
        }
    }
    bool helperRuns = false;
    bool helperUntraceable = false;
    for (const auto& process : processes.processes()) {
        // One that has ended serves no copy.
        if (process.ended || !among(kClipboardHelpers, process.executable) ||
            !startedFor(process, display)) {
            continue;
        }
        if (familyHasPasswordTool(processes, process)) {
            return CopySource::PasswordTool;
        }
        helperRuns = true;
        helperUntraceable = helperUntraceable || untraceable(processes, process);
    }
    if (helperUntraceable && std::any_of(processes.processes().begin(), processes.processes().end(),
                                         [&](const ProcessInfo& process) {
                                             return !process.ended &&
                                                    isNamedPasswordTool(process) &&
                                                    startedFor(process, display);
                                         })) {
        return CopySource::Unknown;
    }
    // A recorded owner that is gone forked into the background after connecting: a helper.
    return owner && !helperRuns ? CopySource::Unknown : CopySource::Ordinary;
}

std::set<pid_t> passwordToolHelperGroups(const ProcessTable& processes,
                                         const CopyDisplay& display) {
    std::set<pid_t> groups;
    for (const auto& process : processes.processes()) {
        if (!process.ended && among(kClipboardHelpers, process.executable) &&
            startedFor(process, display) && familyHasPasswordTool(processes, process)) {
            groups.insert(process.group);
        }
    }
    return groups;
}

std::size_t helpersRunning(const ProcessTable& processes, const CopyDisplay& display) {
    return static_cast<std::size_t>(
        std::count_if(processes.processes().begin(), processes.processes().end(),
                      [&](const ProcessInfo& process) {
                          return !process.ended && among(kClipboardHelpers, process.executable) &&
                                 startedFor(process, display);
                      }));
}

bool helperOfGroupsRuns(const ProcessTable& processes, const CopyDisplay& display,
                        const std::set<pid_t>& groups) {
    return std::any_of(processes.processes().begin(), processes.processes().end(),
                       [&](const ProcessInfo& process) {
                           return !process.ended && among(kClipboardHelpers, process.executable) &&
                                  groups.count(process.group) != 0 && startedFor(process, display);
                       });
}
}  // namespace tavelo::platform
