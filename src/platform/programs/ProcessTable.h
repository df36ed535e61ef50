// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <functional>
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
    bool ended = false;      // has exited and awaits its parent
    std::string executable;  // the file name of its program, e.g. "keepassxc-cli"; empty
                             // where the system does not show it (another user's)
    // One of this user's that closed itself to its user (not dumpable, as keepassxc-cli makes
    // itself): the system shows neither its program's file nor its environment, and
    // `executable` is the name it gives itself.
    bool hidden = false;
    // Details, read only where asked for:
    std::vector<std::string> argv;         // its command line
    std::vector<std::string> environment;  // "NAME=value"
};

// The processes that run at one moment.
class ProcessTable {
public:
    explicit ProcessTable(std::vector<ProcessInfo> processes);

    // Reads /proc now; the details of the processes `withDetails` picks by their program.
    static ProcessTable snapshot(
        const std::function<bool(const ProcessInfo&)>& withDetails = nullptr);

    const ProcessInfo* find(pid_t pid) const;
    const std::vector<ProcessInfo>& processes() const { return processes_; }

    // Adds the process, or replaces what was known of it.
    void put(ProcessInfo process);
    // Forgets the processes `gone` picks.
    void forget(const std::function<bool(const ProcessInfo&)>& gone);

private:
    std::vector<ProcessInfo> processes_;  // by pid
};

// One process with its details, now; none when it has gone.
std::optional<ProcessInfo> readProcess(pid_t pid);
// One process, with its details where `withDetails` asks for them; none when it has gone. One
// that ends while it is read counts as ended.
std::optional<ProcessInfo> readProcess(pid_t pid,
                                       const std::function<bool(const ProcessInfo&)>& withDetails);

// The process at the other end of a local socket, as the system recorded it at the connection.
std::optional<pid_t> peerProcess(int socket);

}  // namespace tavelo::platform
