// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/WriteBehindDefaults.h"

#include <algorithm>

namespace tavelo::platform {

// Serves values from memory while one writer thread carries them to the wrapped store. Setters put
// a value in written_ marked pending and wake the writer, which takes one pending entry at a time
// and writes it with mutex_ released. Readers look in written_ first and go to the file only on a
// miss. mutex_ guards the shared state and fileInUse_ the file; no thread holds both at once, so a
// slow write never blocks a setter. The writer starts last, once the strings named ahead are in
// written_.
WriteBehindDefaults::WriteBehindDefaults(std::unique_ptr<DefaultsStore> file,
                                         const std::vector<std::string_view>& stringsReadAhead)
    : file_(std::move(file)) {
    for (const auto key : stringsReadAhead) {
        string(key);
    }
    writer_ = std::thread([this] { writeWhilePending(); });
}

WriteBehindDefaults::~WriteBehindDefaults() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The writer returns only when nothing is pending, so the join lasts until the remaining
    // values are written.
    pending_.notify_one();
    writer_.join();
}

std::optional<std::vector<std::string>> WriteBehindDefaults::stringList(
    std::string_view key) const {
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = written_.find(key); found != written_.end() && found->second.value) {
            const auto* list = std::get_if<TextList>(&*found->second.value);
            return list != nullptr ? std::optional(list->toVector()) : std::nullopt;
        }
    }
    const std::lock_guard file(fileInUse_);
    return file_->stringList(key);
}

std::optional<std::string> WriteBehindDefaults::string(std::string_view key) const {
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = written_.find(key); found != written_.end()) {
            const auto* text =
                found->second.value ? std::get_if<std::string>(&*found->second.value) : nullptr;
            return text != nullptr ? std::optional(*text) : std::nullopt;
        }
    }
    std::optional<std::string> read;
    {
        const std::lock_guard file(fileInUse_);
        read = file_->string(key);
    }
    const std::lock_guard lock(mutex_);
    // Kept, unless a write of the key came meanwhile.
    written_.try_emplace(std::string(key),
                         Written{read ? std::optional<Value>(*read) : std::nullopt, false});
    return read;
}

void WriteBehindDefaults::setStringList(std::string_view key, const TextList& value) {
    put(key, value);  // shares the texts
}

void WriteBehindDefaults::setString(std::string_view key, std::string_view value) {
    put(key, std::string(value));
}

void WriteBehindDefaults::put(std::string_view key, Value value) {
    // The value it replaces is let go of once the lock is released.
    std::optional<Value> replaced(std::move(value));
    {
        const std::lock_guard lock(mutex_);
        // A key put twice before the writer reaches it keeps one entry: after A then B, only B is
        // written.
        auto& written = written_[std::string(key)];
        std::swap(written.value, replaced);
        written.pending = true;
    }
    pending_.notify_one();
}

void WriteBehindDefaults::writeWhilePending() {
    std::unique_lock lock(mutex_);
    while (true) {
        // Takes pending entries in key order, not in the order they were put.
        const auto next = std::find_if(written_.begin(), written_.end(),
                                       [](const auto& entry) { return entry.second.pending; });
        if (next == written_.end()) {
            if (stopping_) {
                return;
            }
            pending_.wait(lock);
            continue;
        }
        // Cleared before the write, so that a put during it marks the entry again and the next
        // round writes the newer value.
        next->second.pending = false;
        const std::string key = next->first;
        auto value = std::make_optional(*next->second.value);  // shares a list's texts
        const bool isList = std::holds_alternative<TextList>(*value);
        lock.unlock();
        {
            const std::lock_guard file(fileInUse_);
            if (isList) {
                file_->setStringList(key, std::get<TextList>(*value));
            } else {
                file_->setString(key, std::get<std::string>(*value));
            }
        }
        // Let go before the lock is taken again, so that freeing large texts holds up no reader or
        // setter.
        value.reset();
        lock.lock();
        // A list the file holds is read back from it (the file store keeps none in memory).
        if (const auto written = written_.find(key);
            isList && written != written_.end() && !written->second.pending) {
            written_.erase(written);
        }
    }
}

}  // namespace tavelo::platform
