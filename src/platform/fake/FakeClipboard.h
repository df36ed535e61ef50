// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"

namespace tavelo::platform {

// An in-memory clipboard. `copy` stands for another program writing it. It tells of each copy
// at once, as the desktops' clipboards do, unless made as one that must be polled.
class FakeClipboard : public Clipboard {
public:
    enum class Watch { Notifies, MustBePolled };

    explicit FakeClipboard(Watch watch = Watch::Notifies) : watch_(watch) {}

    void copy(std::optional<std::string> text,
              std::optional<std::vector<std::string>> types = std::vector<std::string>{
                  "UTF8_STRING"}) {
        ++changeCount_;
        text_ = std::move(text);
        types_ = std::move(types);
        // Called last, so that a watcher reading the clipboard finds the new text, types and
        // count. It is empty while nobody watches, and calling an empty std::function throws.
        if (changed_) {
            changed_();
        }
    }

    std::int64_t changeCount() const override { return changeCount_; }
    bool watchChanges(std::function<void()> changed) override {
        if (watch_ == Watch::MustBePolled) {
            return false;
        }
        changed_ = std::move(changed);
        return true;
    }
    std::optional<std::vector<std::string>> types() const override { return types_; }
    // As a clipboard judges by the types alone.
    CopyVerdict verdict() const override {
        return types_ && marksSecret(*types_) ? CopyVerdict::Marked : CopyVerdict::Recordable;
    }
    std::optional<std::string> plainText() const override { return text_; }
    std::optional<std::size_t> plainTextSize() const override {
        return text_ ? std::optional(text_->size()) : std::nullopt;
    }
    void clearContents() override {
        ++changeCount_;
        text_.reset();
        types_.reset();
    }
    void setPlainText(const std::string& text) override {
        ++changeCount_;
        text_ = text;
        types_ = std::vector<std::string>{"UTF8_STRING"};
    }

private:
    const Watch watch_;
    std::function<void()> changed_;
    std::int64_t changeCount_ = 0;
    std::optional<std::string> text_;
    std::optional<std::vector<std::string>> types_;
};

}  // namespace tavelo::platform
