// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChangeNotifier.h"
#include "history/ClipboardStore.h"
#include "popup/SearchIndex.h"
#include "text/CaseInsensitiveSearch.h"

namespace tavelo {

// The state behind the panel: the typed query, the highlighted row and the entries that match.
// Every write of `query` also sets `selected` to 0; both writes are announced, query first.
// `selected` is not bounded here: readers treat an index outside `filtered` as no row.
class PopupModel {
public:
    explicit PopupModel(std::shared_ptr<ClipboardStore> store,
                        text::CaseInsensitiveSearch search = text::CaseInsensitiveSearch());

    const std::string& query() const { return query_; }
    void setQuery(std::string query);

    std::int64_t selected() const { return selected_; }
    void setSelected(std::int64_t selected);

    // The history entries that contain `query` regardless of case under the user's locale, in
    // history order; all of them when the query is empty. The views point into the store's
    // list and stay valid until the history next changes.
    std::vector<std::string_view> filtered() const;

    ClipboardStore& store() const { return *store_; }

    // Has the history folded for searching, on a thread of its own, so that no typed character
    // waits for it: after every change of the history.
    void prepareSearch() const {
        index_.update(store_->items());
        indexedRevision_ = store_->revision();
    }

    [[nodiscard]] ChangeNotifier::Subscription subscribe(std::function<void()> observer) {
        return notifier_.subscribe(std::move(observer));
    }

private:
    std::string query_;
    std::int64_t selected_ = 0;
    std::shared_ptr<ClipboardStore> store_;
    ChangeNotifier notifier_;

    // The history folded for searching: typing into a long history costs one substring scan per
    // entry.
    mutable SearchIndex index_;
    mutable std::uint64_t indexedRevision_ = 0;

    // The last answer, by the query and history it was computed from: one key press reads the
    // list several times (keys, header, rows) and scans the history once.
    struct Matches {
        std::string query;
        std::uint64_t revision;
        std::vector<std::size_t> indices;
    };
    mutable std::optional<Matches> lastMatches_;
};

}  // namespace tavelo
