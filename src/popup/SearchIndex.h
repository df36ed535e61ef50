// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "common/TextList.h"
#include "text/CaseInsensitiveSearch.h"

namespace tavelo {

// The search keys of the history's texts (CaseInsensitiveSearch::key), made on a thread of its
// own as texts come into the history: neither showing the panel nor typing into it waits for a
// long history to be folded. A key that is its text is not kept twice; a text whose key is not
// made yet when it is searched is folded then.
class SearchIndex {
public:
    explicit SearchIndex(text::CaseInsensitiveSearch search);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Has the keys of `texts` made that are not made yet; forgets those of texts no longer in it.
    void update(const TextList& texts);
    // Whether text `i` of `texts`, a list last updated with, contains `queryKey` (a key).
    bool contains(const TextList& texts, std::size_t i, std::string_view queryKey);

    const text::CaseInsensitiveSearch& search() const { return search_; }

private:
    struct Entry {
        std::shared_ptr<const std::string> text;
        bool made = false;
        std::optional<std::string> key;  // none: the key is the text itself
    };

    void makeKeys();

    // One for each thread: a search looks up its locale's rules on first use.
    text::CaseInsensitiveSearch search_;
    const text::CaseInsensitiveSearch makerSearch_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    // By the text's address, which its sharer keeps: the list's texts never change.
    std::unordered_map<const std::string*, Entry> entries_;
    std::deque<std::shared_ptr<const std::string>> toMake_;
    bool stopping_ = false;
    std::thread maker_;
};

}  // namespace tavelo
