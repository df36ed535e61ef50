// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChangeNotifier.h"
#include "common/TextList.h"
#include "platform/Clipboard.h"
#include "platform/DefaultsStore.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace tavelo {

// The clipboard history, newest first, and the watcher that fills it. A text is held once
// (under canonical equivalence), a text added again moves to the top, and adding never leaves
// more than `maxItems` entries. Every change is announced to observers before it is made, and
// saved at once under "clipHistory".
//
// The watcher looks at the clipboard as soon as it tells of another program's write, or every
// half second where it cannot tell. Content present at creation is never recorded; each later
// change is looked at once: content the clipboard judged not to be recorded (marked concealed or
// transient, a password tool's, a keeper's repeat of earlier content), content without plain text,
// text larger than `maxEntryBytes` (with one log line) and blank text are skipped, anything else
// is added unchanged.
class ClipboardStore : public std::enable_shared_from_this<ClipboardStore> {
public:
    static constexpr std::string_view kDefaultsKey = "clipHistory";
    static constexpr platform::MainLoop::Duration kPollInterval{500};

    // Loads the saved history, takes the clipboard's change count and starts watching.
    static std::shared_ptr<ClipboardStore> create(platform::Clipboard& pasteboard,
                                                  platform::DefaultsStore& defaults,
                                                  platform::MainLoop& mainLoop, platform::Log& log,
                                                  std::int64_t maxItems, std::size_t maxEntryBytes);

    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    const TextList& items() const { return items_; }
    std::int64_t lastChange() const { return lastChange_; }

    // Counts the writes of `items`; lets readers keep what they derive from the list until it
    // changes.
    std::uint64_t revision() const { return revision_; }

    [[nodiscard]] ChangeNotifier::Subscription subscribe(std::function<void()> observer) {
        return notifier_.subscribe(std::move(observer));
    }

    void add(std::string text);
    void remove(std::string_view text);
    void clear();

    // Puts `text` on the clipboard without letting the next poll record it again, and moves it
    // to the top of the history.
    void copyToPasteboard(const std::string& text);

private:
    ClipboardStore(platform::Clipboard& pasteboard, platform::DefaultsStore& defaults,
                   platform::Log& log, std::int64_t maxItems, std::size_t maxEntryBytes);

    void poll();
    void save();
    void willChangeItems();

    TextList items_;
    platform::Clipboard& pb_;
    std::int64_t lastChange_ = 0;
    platform::DefaultsStore& defaults_;
    platform::Log& log_;
    const std::int64_t maxItems_;
    const std::size_t maxEntryBytes_;
    ChangeNotifier notifier_;
    std::uint64_t revision_ = 0;
};

}  // namespace tavelo
