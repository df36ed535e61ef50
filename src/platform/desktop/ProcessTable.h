#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tavelo::platform {

// One process, as /proc shows it.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    std::string executable;         // the file name of its program, e.g. "keepassxc-cli"; empty
                                    // where the system does not show it (another user's)
    std::vector<std::string> argv;  // its command line
};

// The processes that run at one moment.
class ProcessTable {
public:
    explicit ProcessTable(std::vector<ProcessInfo> processes);

    // Reads /proc now.
    static ProcessTable snapshot();

    const ProcessInfo* find(pid_t pid) const;
    const std::vector<ProcessInfo>& processes() const { return processes_; }

private:
    std::vector<ProcessInfo> processes_;  // by pid
};

// The process that serves the Wayland display of this session (WAYLAND_DISPLAY), as its socket
// tells; none outside a Wayland session.
std::optional<pid_t> waylandCompositorProcess();

}  // namespace tavelo::platform
