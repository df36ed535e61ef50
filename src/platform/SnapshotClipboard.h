// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

#include "platform/Clipboard.h"

namespace tavelo::platform {

// The half that every clipboard which fetches ahead of time shares: a snapshot of the content,
// read only once complete, and the count that moves with each new one. A backend tells it what
// another program's content turned out to be, and what it wrote itself.
class SnapshotClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override { return changeCount_; }
    bool watchChanges(std::function<void()> changed) override {
        changed_ = std::move(changed);
        return true;
    }
    std::optional<std::vector<std::string>> types() const override { return types_; }
    CopyVerdict verdict() const override { return verdict_; }
    std::optional<std::string> plainText() const override { return text_; }
    std::optional<std::size_t> plainTextSize() const override { return textSize_; }

protected:
    // Another program's content, complete: what was decided of it, its types, its text (valid
    // UTF-8), or no text and the size of one too large to read. Moves the count and tells the
    // watcher.
    void othersContentReady(CopyVerdict verdict, std::optional<std::vector<std::string>> types,
                            std::optional<std::string> text,
                            std::optional<std::size_t> sizeOfUnread = std::nullopt) {
        verdict_ = verdict;
        types_ = std::move(types);
        textSize_ = text ? std::optional(text->size()) : sizeOfUnread;
        text_ = std::move(text);
        ++changeCount_;
        if (changed_) {
            changed_();
        }
    }
    // What this program wrote (`text` offered as `types`), or none after a clear: counted, but
    // not told, as the history has it already.
    void ownContent(std::vector<std::string> types, const std::string& text) {
        verdict_ = CopyVerdict::Recordable;
        types_ = std::move(types);
        text_ = text;
        textSize_ = text.size();
        ++changeCount_;
    }
    void ownContentCleared() {
        verdict_ = CopyVerdict::Recordable;
        types_.reset();
        text_.reset();
        textSize_.reset();
        ++changeCount_;
    }
    bool holdsContent() const { return types_ || text_ || textSize_; }

private:
    std::int64_t changeCount_ = 0;
    std::function<void()> changed_;
    CopyVerdict verdict_ = CopyVerdict::Recordable;
    std::optional<std::vector<std::string>> types_;
    std::optional<std::string> text_;
    std::optional<std::size_t> textSize_;
};

}  // namespace tavelo::platform
