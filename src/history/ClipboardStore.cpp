// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/ClipboardStore.h"

#include <algorithm>
#include <cstdio>

#include "text/Unicode.h"

namespace tavelo {
namespace {

// "900 bytes", "12 KiB", "8.5 MiB", "200 MiB".
std::string sizeText(std::size_t bytes) {
    constexpr double kKiB = 1024;
    constexpr double kMiB = 1024 * 1024;
    char text[32];
    if (bytes < 10 * 1024) {
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.0f KiB", static_cast<double>(bytes) / kKiB);
    } else {
        const double value = static_cast<double>(bytes) / kMiB;
        std::snprintf(text, sizeof text, value < 10 ? "%.1f MiB" : "%.0f MiB", value);
    }
    return text;
}

}  // namespace

std::shared_ptr<ClipboardStore> ClipboardStore::create(platform::Clipboard& pasteboard,
                                                       platform::DefaultsStore& defaults,
                                                       platform::MainLoop& mainLoop,
                                                       platform::Log& log, std::int64_t maxItems,
                                                       std::size_t maxEntryBytes) {
    std::shared_ptr<ClipboardStore> store(
        new ClipboardStore(pasteboard, defaults, log, maxItems, maxEntryBytes));
    // The clipboard may tell of a write from inside a call of ours, so the look is queued. Both
    // the queued look and the timer hold the store weakly.
    const bool notifies = pasteboard.watchChanges([&mainLoop, weak = std::weak_ptr(store)] {
        mainLoop.post([weak] {
            if (auto alive = weak.lock()) {
                alive->poll();
            }
        });
    });
    if (!notifies) {
        mainLoop.repeat(kPollInterval, store, [raw = store.get()] { raw->poll(); });
    }
    return store;
}

ClipboardStore::ClipboardStore(platform::Clipboard& pasteboard, platform::DefaultsStore& defaults,
                               platform::Log& log, std::int64_t maxItems, std::size_t maxEntryBytes)
    : pb_(pasteboard),
      defaults_(defaults),
      log_(log),
      maxItems_(maxItems),
      maxEntryBytes_(maxEntryBytes) {
    // Taken exactly as stored: no cap, no de-duplication, and no announcement.
    if (auto saved = defaults_.stringList(kDefaultsKey)) {
        items_ = TextList(std::move(*saved));
    }
    lastChange_ = pb_.changeCount();
}

void ClipboardStore::willChangeItems() {
    notifier_.announce();
    ++revision_;
}

void ClipboardStore::add(std::string text) {
    willChangeItems();
    items_.eraseIf([&](const std::string& item) { return text::canonicallyEqual(item, text); });
    willChangeItems();
    items_.pushFront(std::move(text));
    if (static_cast<std::int64_t>(items_.size()) > maxItems_) {
        willChangeItems();
        items_.truncate(static_cast<std::size_t>(std::max<std::int64_t>(maxItems_, 0)));
    }
    save();
}

void ClipboardStore::remove(std::string_view text) {
    willChangeItems();
    items_.eraseIf([&](const std::string& item) { return text::canonicallyEqual(item, text); });
    save();
}

void ClipboardStore::clear() {
    willChangeItems();
    items_.clear();
    save();
}

void ClipboardStore::save() {
    defaults_.setStringList(kDefaultsKey, items_);
}

void ClipboardStore::poll() {
    if (pb_.changeCount() == lastChange_) {
        return;
    }
    // From here on the current content counts as dealt with, whatever is decided below.
    lastChange_ = pb_.changeCount();
    // Marked secret or short-lived, a password tool's, or a keeper's repeat of what was there.
    if (pb_.verdict() != platform::CopyVerdict::Recordable) {
        return;
    }
    // A text past the limit would make every save and start slow for as long as it stays.
    if (const auto size = pb_.plainTextSize(); size && *size > maxEntryBytes_) {
        log_.write("A copied text of " + sizeText(*size) +
                   " was not recorded: entries are limited to " + sizeText(maxEntryBytes_));
        return;
    }
    auto text = pb_.plainText();
    if (!text || text::isBlank(*text)) {
        return;
    }
    add(std::move(*text));
}

void ClipboardStore::copyToPasteboard(const std::string& text) {
    pb_.clearContents();
    pb_.setPlainText(text);
    lastChange_ = pb_.changeCount();
    add(text);
}

}  // namespace tavelo
