// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/HotKey.h"

namespace tavelo::platform {

// What the program holds on to for the session's whole run, while GNOME's route behind it may
// change: to the one without the shell extension when the extension refuses this program, to
// the extension's when the user turns it on. Each hands what was asked of one route to the next.

class ClipboardRoute : public Clipboard {
public:
    explicit ClipboardRoute(Clipboard& first) : current_(&first) {}

    // The count goes on from where it was, and the watcher is told at once, to look at what
    // the new route holds.
    void switchTo(Clipboard& next) {
        offset_ = changeCount() + 1 - next.changeCount();
        current_ = &next;
        if (changed_) {
            current_->watchChanges(changed_);
            changed_();
        }
    }

    std::int64_t changeCount() const override { return current_->changeCount() + offset_; }
    bool watchChanges(std::function<void()> changed) override {
        changed_ = changed;
        return current_->watchChanges(std::move(changed));
    }
    std::optional<std::vector<std::string>> types() const override { return current_->types(); }
    CopyVerdict verdict() const override { return current_->verdict(); }
    std::optional<std::string> plainText() const override { return current_->plainText(); }
    std::optional<std::size_t> plainTextSize() const override { return current_->plainTextSize(); }
    void clearContents() override { current_->clearContents(); }
    void setPlainText(const std::string& text) override { current_->setPlainText(text); }

private:
    Clipboard* current_;
    std::int64_t offset_ = 0;
    std::function<void()> changed_;
};

class HotKeyRoute : public HotKey {
public:
    // None: the first route has no hot key of its own to give.
    explicit HotKeyRoute(HotKey* first) : current_(first) {}

    // None: the new route has no hot key of its own to give.
    void switchTo(HotKey* next) {
        current_ = next;
        if (current_ != nullptr && asked_) {
            current_->registerHotKey(asked_->first, asked_->second);
        }
    }

    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override {
        asked_.emplace(combination, onPress);
        return current_ != nullptr && current_->registerHotKey(combination, std::move(onPress));
    }

private:
    HotKey* current_;
    std::optional<std::pair<KeyCombination, std::function<void()>>> asked_;
};

}  // namespace tavelo::platform
