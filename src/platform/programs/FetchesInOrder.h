// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/programs/CopyJudge.h"

namespace tavelo::platform {

// What a backend's fetch of another program's copy holds once it is done.
struct FetchedCopy {
    bool ownerWent = false;  // no copy: the owner went and left the clipboard empty
    CopyJudge::Ruling ruling;
    std::optional<std::vector<std::string>> types;
    std::optional<std::string> text;  // valid UTF-8
    std::optional<std::size_t> sizeOfUnread;
};

// The fetches of other programs' copies, oldest first. An owner that lost the clipboard still
// answers what it was asked before, so the fetch of a copy that the next one replaced may go on
// to its end. However their reads end, the copies are told in the order they came, each on a
// later turn of the event loop than the one before, so that a watcher that looks when told (the
// history) sees each; each is settled by the judge then, in the same order, as a keeper's repeat
// is of the copy before it. A fetch done while an earlier one is still being read waits for it a
// while only: the earlier ones are given up then, so that an owner trickling its text holds back
// no later copy.
template <typename Fetch>  // a FetchedCopy
class FetchesInOrder {
public:
    // What the watcher is told: the verdict, the types, the text or the size of one too large.
    using Tell = std::function<void(CopyVerdict, std::optional<std::vector<std::string>>,
                                    std::optional<std::string>, std::optional<std::size_t>)>;

    using Later = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    // `later` runs a task once a time has passed (none: on a later turn of the event loop), or
    // never once the clipboard is gone. A fetch done waits `mostHeldBack` for earlier ones.
    FetchesInOrder(CopyJudge& judge, Tell tell, Later later, std::chrono::milliseconds mostHeldBack)
        : judge_(judge),
          tell_(std::move(tell)),
          later_(std::move(later)),
          mostHeldBack_(mostHeldBack) {}

    // A fetch for the newest copy.
    Fetch& start() { return *entries_.emplace_back(Entry{std::make_unique<Fetch>(), false}).fetch; }
    bool empty() const { return entries_.empty(); }
    Fetch& newest() { return *entries_.back().fetch; }

    // The first fetch still being read that `matches`, or none.
    template <typename Predicate>
    Fetch* find(Predicate matches) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return !entry.done && matches(*entry.fetch);
        });
        return found != entries_.end() ? found->fetch.get() : nullptr;
    }
    // Gives up the fetches still being read that `matches`: they are never told.
    template <typename Predicate>
    void giveUp(Predicate matches) {
        std::erase_if(entries_,
                      [&](const Entry& entry) { return !entry.done && matches(*entry.fetch); });
        tellDone();
    }
    // The fetch brought what it could; it is told once those before it are.
    void done(Fetch& fetch) {
        for (auto& entry : entries_) {
            entry.done = entry.done || entry.fetch.get() == &fetch;
        }
        tellDone();
        holdBackAWhile();
    }
    void clear() {
        entries_.clear();
        ++holdBacks_;
    }

private:
    struct Entry {
        std::unique_ptr<Fetch> fetch;
        bool done;
    };

    // Gives up, once `mostHeldBack_` has passed, the fetches still being read that a fetch done
    // after them waits for.
    void holdBackAWhile() {
        const auto lastDone = std::find_if(entries_.rbegin(), entries_.rend(),
                                           [](const Entry& entry) { return entry.done; });
        if (lastDone == entries_.rend() || entries_.front().done) {
            return;
        }
        const Fetch* waiting = lastDone->fetch.get();
        const auto generation = ++holdBacks_;
        later_(mostHeldBack_, [this, waiting, generation] {
            if (generation != holdBacks_) {
                return;  // another wait, or a clear, took its place
            }
            const auto at = std::find_if(entries_.begin(), entries_.end(),
                                         [&](const Entry& e) { return e.fetch.get() == waiting; });
            if (at == entries_.end()) {
                return;  // told already: those before it ended
            }
            const auto givenUp = std::remove_if(entries_.begin(), at,
                                                [](const Entry& entry) { return !entry.done; });
            entries_.erase(givenUp, at);
            tellDone();
        });
    }

    void tellDone() {
        if (tellQueued_ || entries_.empty() || !entries_.front().done) {
            return;
        }
        // Behind whatever the watcher queued when told of the one before.
        tellQueued_ = true;
        later_(std::chrono::milliseconds(0), [this] {
            tellQueued_ = false;
            if (entries_.empty() || !entries_.front().done) {
                return;
            }
            const std::unique_ptr<Fetch> fetch = std::move(entries_.front().fetch);
            entries_.pop_front();
            tell(*fetch);
            tellDone();
        });
    }

    void tell(FetchedCopy& fetch) {
        if (fetch.ownerWent) {
            tell_(CopyVerdict::Recordable, std::nullopt, std::nullopt, std::nullopt);
            return;
        }
        const CopyVerdict verdict = judge_.settle(fetch.ruling, fetch.text);
        if (verdict != CopyVerdict::Recordable) {
            fetch.text.reset();
        }
        tell_(verdict, std::move(fetch.types), std::move(fetch.text), fetch.sizeOfUnread);
    }

    CopyJudge& judge_;
    Tell tell_;
    Later later_;
    std::chrono::milliseconds mostHeldBack_;
    std::deque<Entry> entries_;
    bool tellQueued_ = false;
    unsigned holdBacks_ = 0;  // waits begun, so that only the newest gives up what it waited for
};

}  // namespace tavelo::platform
