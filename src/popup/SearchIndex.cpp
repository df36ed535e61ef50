// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/SearchIndex.h"

#include <unordered_set>

namespace tavelo {

namespace {

// Searches history texts through folded keys that are made once and kept. update() registers texts
// and queues the new ones, makeKeys() folds the queue on the worker thread, and contains() uses a
// finished key or folds the text itself and stores the result. Entries, queue and stop flag are
// shared under mutex_, while folding runs with it released.
std::optional<std::string> keyUnlessSame(const text::CaseInsensitiveSearch& search,
                                         const std::string& text) {
    auto key = search.key(text);
    return key == text ? std::nullopt : std::optional(std::move(key));
}

}  // namespace

// maker_ is declared last, so the mutex, map and queue exist before the thread that uses them
// starts. search_ is declared first, so it is copied before the parameter is moved.
SearchIndex::SearchIndex(text::CaseInsensitiveSearch search)
    : search_(search), makerSearch_(std::move(search)), maker_([this] { makeKeys(); }) {}

SearchIndex::~SearchIndex() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot test the flag, miss the wake-up and sleep on
        // while join() waits.
        stopping_ = true;
    }
    wanted_.notify_one();
    maker_.join();
}

void SearchIndex::update(const TextList& texts) {
    std::unordered_set<const std::string*> now;
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto text = texts.shared(i);
            now.insert(text.get());
            if (!entries_.contains(text.get())) {
                // The entry shares ownership of the text, so its address cannot pass to another
                // text while it serves as the key here.
                entries_.emplace(text.get(), Entry{text, false, std::nullopt});
                toMake_.push_back(std::move(text));
                added = true;
            }
        }
        std::erase_if(entries_, [&](const auto& entry) { return !now.contains(entry.first); });
        std::erase_if(toMake_, [&](const auto& text) { return !now.contains(text.get()); });
    }
    if (added) {
        wanted_.notify_one();
    }
}

bool SearchIndex::contains(const TextList& texts, std::size_t i, std::string_view queryKey) {
    const std::string& text = texts[i];
    const std::string* key = nullptr;
    bool made = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(&text);
        if (found != entries_.end() && found->second.made) {
            made = true;
            key = found->second.key ? &*found->second.key : &text;
        }
    }
    // Once made, a key is never changed, and only update() drops it, on this thread.
    if (made) {
        return text::CaseInsensitiveSearch::keyContains(*key, queryKey);
    }
    auto folded = keyUnlessSame(search_, text);
    const bool found = text::CaseInsensitiveSearch::keyContains(folded ? *folded : text, queryKey);
    std::lock_guard lock(mutex_);
    // The worker may have made this key meanwhile; a made key is left alone, as contains() reads
    // it without the lock.
    if (const auto entry = entries_.find(&text); entry != entries_.end() && !entry->second.made) {
        entry->second.key = std::move(folded);
        entry->second.made = true;
    }
    return found;
}

void SearchIndex::makeKeys() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stopping_ || !toMake_.empty(); });
        if (stopping_) {
            return;
        }
        // Owning the text keeps it readable during the unlocked fold, even if update() drops its
        // entry.
        const auto text = std::move(toMake_.front());
        toMake_.pop_front();
        if (const auto entry = entries_.find(text.get());
            entry == entries_.end() || entry->second.made) {
            continue;
        }
        lock.unlock();
        auto key = keyUnlessSame(makerSearch_, *text);
        lock.lock();
        // Looked up again, because update() may have erased the entry, or contains() filled it,
        // while the lock was released.
        if (const auto entry = entries_.find(text.get());
            entry != entries_.end() && !entry->second.made) {
            entry->second.key = std::move(key);
            entry->second.made = true;
        }
    }
}

}  // namespace tavelo
