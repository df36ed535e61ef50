// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/LiveProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace tavelo::platform {
namespace {

// Where /proc lists the process with id 0: its listing's offsets are ids from there on.
constexpr off_t kFirstProcessOffset = 256 + 2;
// How many looks may pass before those that ended unread are dropped.
constexpr int kLooksBetweenListings = 64;
// Passes over the newest processes while one is found gone or ended between listing and reading:
// its child, forked meanwhile, is listed by the next.
constexpr int kMostPasses = 4;

std::optional<std::string> readFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char buffer[4096];
    const auto length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return length > 0 ? std::optional<std::string>(std::string(buffer, length)) : std::nullopt;
}

template <typename Number>
std::optional<Number> numberIn(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end != text.data() ? std::optional(number) : std::nullopt;
}

std::optional<pid_t> idNamed(const char* name) {
    const std::string_view text(name);
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return numberIn<pid_t>(text);
}

}  // namespace

LiveProcesses::LiveProcesses(std::function<bool(const ProcessInfo&)> withDetails)
    : withDetails_(std::move(withDetails)),
      proc_(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    char self[32] = {};
    const auto length = ::readlink("/proc/self", self, sizeof self - 1);
    ownNamespace_ = proc_ >= 0 && length > 0 && idNamed(self) == ::getpid();
    if (const auto text = readFile("/proc/sys/kernel/pid_max")) {
        maxId_ = numberIn<pid_t>(*text).value_or(0);
    }
    readAll();
}

LiveProcesses::~LiveProcesses() {
    if (proc_ >= 0) {
        ::close(proc_);
    }
}

std::optional<LiveProcesses::Counters> LiveProcesses::counters() const {
    // "0.10 0.20 0.30 1/234 5678": the last is the newest id of this namespace.
    const auto loads = readFile("/proc/loadavg");
    const auto stat = readFile("/proc/stat");
    if (!loads || !stat) {
        return std::nullopt;
    }
    const auto space = loads->find_last_of(' ');
    const auto line = stat->find("\nprocesses ");
    if (space == std::string::npos || line == std::string::npos) {
        return std::nullopt;
    }
    const auto lastId = numberIn<pid_t>(std::string_view(*loads).substr(space + 1));
    const auto started = numberIn<std::uint64_t>(
        std::string_view(*stat).substr(line + std::string_view("\nprocesses ").size()));
    if (!lastId || !started) {
        return std::nullopt;
    }
    return Counters{*lastId, *started};
}

bool LiveProcesses::mayHaveReusedIds(const Counters& now) const {
    if (!counted_ || now.started < counted_->started || maxId_ <= 0) {
        return true;
    }
    // Ids are handed out in a circle, past those in use: only a whole round between two looks
    // could give a known process's id to another one the look does not read.
    const auto inUse = static_cast<std::uint64_t>(table_.processes().size());
    return now.started - counted_->started + inUse >= static_cast<std::uint64_t>(maxId_) / 2;
}

void LiveProcesses::readAll() {
    counted_ = ownNamespace_ ? counters() : std::nullopt;
    table_ = ProcessTable::snapshot(withDetails_);
    handedOutBefore_ = counted_ ? counted_->lastId : 0;
    looksSinceListing_ = 0;
}

std::optional<std::vector<pid_t>> LiveProcesses::listedAbove(pid_t after) const {
    if (::lseek(proc_, kFirstProcessOffset + after + 1, SEEK_SET) < 0) {
        return std::nullopt;
    }
    std::vector<pid_t> ids;
    alignas(dirent64) char buffer[16384];
    while (true) {
        const long length = ::syscall(SYS_getdents64, proc_, buffer, sizeof buffer);
        if (length < 0) {
            return std::nullopt;
        }
        if (length == 0) {
            return ids;
        }
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const auto id = idNamed(entry->d_name);
            // Listed from the start (not a procfs that lists from an id): those below are known.
            if (id && *id > after) {
                ids.push_back(*id);
            }
        }
    }
}

bool LiveProcesses::handedOut(pid_t pid, pid_t after, pid_t upTo) {
    return after <= upTo ? pid > after && pid <= upTo : pid > after || pid <= upTo;
}

std::optional<LiveProcesses::Started> LiveProcesses::startedAfter(pid_t after) const {
    // Counted after the listing: what it lists up to that count was handed out since `after` (one
    // listed with a higher id, rounds before). A process forked between the listing and the
    // count was not listed, so the next pass or look lists from a count taken before.
    auto ids = listedAbove(after);
    const auto now = counters();
    if (!ids || !now) {
        return std::nullopt;
    }
    if (now->lastId < after) {
        // The ids wrapped: those from the start of the circle too.
        const auto fromStart = listedAbove(0);
        if (!fromStart) {
            return std::nullopt;
        }
        std::copy_if(fromStart->begin(), fromStart->end(), std::back_inserter(*ids),
                     [&](pid_t pid) { return pid <= now->lastId; });
    }
    std::erase_if(*ids, [&](pid_t pid) { return !handedOut(pid, after, now->lastId); });
    return Started{std::move(*ids), *now};
}

bool LiveProcesses::reread(pid_t pid) {
    auto process = readProcess(pid, withDetails_);
    if (!process) {
        table_.forget([pid](const ProcessInfo& known) { return known.pid == pid; });
        return true;
    }
    const bool ended = process->ended;
    table_.put(std::move(*process));
    return ended;
}

void LiveProcesses::dropThoseNotListed() {
    looksSinceListing_ = 0;
    const auto listed = listedAbove(0);
    if (!listed) {
        return;
    }
    const std::set<pid_t> running(listed->begin(), listed->end());
    table_.forget([&](const ProcessInfo& known) { return !running.contains(known.pid); });
}

const ProcessTable& LiveProcesses::look(std::optional<pid_t> owner) {
    const auto now = ownNamespace_ ? counters() : std::nullopt;
    if (!now || mayHaveReusedIds(*now)) {
        readAll();
        return table_;
    }
    // Those first seen at the last look, those whose details matter, and the owner: anew.
    std::vector<pid_t> again;
    for (const auto& process : table_.processes()) {
        if (handedOut(process.pid, handedOutBefore_, counted_->lastId) ||
            (withDetails_ && withDetails_(process)) || process.pid == owner) {
            again.push_back(process.pid);
        }
    }
    if (owner && table_.find(*owner) == nullptr) {
        again.push_back(*owner);
    }
    bool changed = false;
    for (const pid_t pid : again) {
        changed = reread(pid) || changed;
    }
    handedOutBefore_ = counted_->lastId;
    Counters beforeListing = *now;  // where the next pass or look lists from
    for (int pass = 0; pass < kMostPasses; ++pass) {
        const auto started = startedAfter(counted_->lastId);
        if (!started || mayHaveReusedIds(started->counted)) {
            readAll();
            return table_;
        }
        for (const pid_t pid : started->ids) {
            changed = reread(pid) || changed;
        }
        counted_ = beforeListing;
        beforeListing = started->counted;
        if (!changed) {
            break;
        }
        changed = false;
    }
    if (++looksSinceListing_ >= kLooksBetweenListings) {
        dropThoseNotListed();
    }
    return table_;
}

}  // namespace tavelo::platform
