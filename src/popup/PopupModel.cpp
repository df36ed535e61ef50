// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupModel.h"

namespace tavelo {

PopupModel::PopupModel(std::shared_ptr<ClipboardStore> store, text::CaseInsensitiveSearch search)
    : store_(std::move(store)), index_(std::move(search)) {}

void PopupModel::setQuery(std::string query) {
    notifier_.announce();
    query_ = std::move(query);
    setSelected(0);
}

void PopupModel::setSelected(std::int64_t selected) {
    notifier_.announce();
    selected_ = selected;
}

std::vector<std::string_view> PopupModel::filtered() const {
    const auto& items = store_->items();
    std::vector<std::string_view> result;
    if (query_.empty()) {
        result.assign(items.begin(), items.end());
        return result;
    }
    if (!lastMatches_ || lastMatches_->revision != store_->revision() ||
        lastMatches_->query != query_) {
        if (indexedRevision_ != store_->revision()) {
            index_.update(items);
            indexedRevision_ = store_->revision();
        }
        const auto queryKey = index_.search().key(query_);
        Matches matches{query_, store_->revision(), {}};
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (index_.contains(items, i, queryKey)) {
                matches.indices.push_back(i);
            }
        }
        lastMatches_ = std::move(matches);
    }
    for (const auto i : lastMatches_->indices) {
        result.emplace_back(items[i]);
    }
    return result;
}

}  // namespace tavelo
