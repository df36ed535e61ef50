// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupModel.h"

namespace tavelo {

PopupModel::PopupModel(std::shared_ptr<ClipboardStore> store, text::CaseInsensitiveSearch search)
    : store_(std::move(store)), search_(search) {}

void PopupModel::setQuery(std::string query) {
    notifier_.announce();
    query_ = std::move(query);
    setSelected(0);
}

void PopupModel::setSelected(std::int64_t selected) {
    notifier_.announce();
    selected_ = selected;
}

const std::vector<std::string>& PopupModel::searchKeys() const {
    if (!keysValid_ || keysRevision_ != store_->revision()) {
        keys_.clear();
        for (const auto& item : store_->items()) {
            keys_.push_back(search_.key(item));
        }
        keysRevision_ = store_->revision();
        keysValid_ = true;
    }
    return keys_;
}

void PopupModel::forgetSearchKeys() const {
    keys_ = {};
    keysValid_ = false;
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
        const auto& keys = searchKeys();
        const auto queryKey = search_.key(query_);
        Matches matches{query_, store_->revision(), {}};
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (text::CaseInsensitiveSearch::keyContains(keys[i], queryKey)) {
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
