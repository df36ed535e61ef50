// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/programs/ProcessTable.h"

namespace tavelo::platform {

// The running processes, kept current from one look to the next at a cost that grows with the
// processes started in between, not with all those that run: a desktop runs thousands, and a copy
// is looked at with each of them.
//
// The system hands out process ids in a circle, each past the one it handed out last. A look
// reads the processes whose ids were handed out since the look before (the newest id is in
// /proc/loadavg, read before and after /proc is listed), once more those it first saw at the look
// before (one read between its fork and its exec showed its parent's program), every process
// `withDetails` picks (the programs whose command line and environment matter may exec into
// others), and the one it is asked about; those gone are dropped. Processes already known that it
// does not read may have ended since: they are dropped every so often, and their ids cannot have
// gone to another process it did not read, unless ids went round the whole circle: when so many
// processes have started (the count in /proc/stat) that they could have, the look is a full read.
// Where /proc is not this process's own (another pid namespace's), every look is a full read. The
// first full read is made with the object, when the program starts, so that no copy waits for it.
class LiveProcesses {
public:
    explicit LiveProcesses(std::function<bool(const ProcessInfo&)> withDetails);
    ~LiveProcesses();
    LiveProcesses(const LiveProcesses&) = delete;
    LiveProcesses& operator=(const LiveProcesses&) = delete;

    // The processes now; `owner`, where given, read anew.
    const ProcessTable& look(std::optional<pid_t> owner = std::nullopt);

private:
    // What the system has counted since it started: the newest process id it handed out and the
    // tasks it has started.
    struct Counters {
        pid_t lastId = 0;
        std::uint64_t started = 0;
    };
    std::optional<Counters> counters() const;
    bool mayHaveReusedIds(const Counters& now) const;
    void readAll();
    // The ids above `after` that /proc lists now; none where it cannot tell.
    std::optional<std::vector<pid_t>> listedAbove(pid_t after) const;
    // Whether `pid` lies on the circle after `after`, up to `upTo`.
    static bool handedOut(pid_t pid, pid_t after, pid_t upTo);
    // The running processes whose ids were handed out after `after`, and the count taken once
    // they were listed.
    struct Started {
        std::vector<pid_t> ids;
        Counters counted;
    };
    std::optional<Started> startedAfter(pid_t after) const;
    // Reads `pid` into the table, or drops it when it has gone; true when it has gone or ended.
    bool reread(pid_t pid);
    void dropThoseNotListed();

    std::function<bool(const ProcessInfo&)> withDetails_;
    ProcessTable table_{{}};
    int proc_ = -1;  // /proc, listed from an id on
    bool ownNamespace_ = false;
    std::optional<Counters> counted_;  // at the last look
    pid_t handedOutBefore_ = 0;        // the newest id at the look before the last
    pid_t maxId_ = 0;
    int looksSinceListing_ = 0;
};

}  // namespace tavelo::platform
