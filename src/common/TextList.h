// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavelo {

// A list of texts that its copies share: copying the list copies a pointer per text, never a
// text, and a text in it never changes. The history is kept so, because it is handed to the
// thread that writes it after every copy, and a history of large texts copied whole on each
// would stall the event loop for as long as it takes to copy tens of megabytes.
class TextList {
    using Shared = std::shared_ptr<const std::string>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Shared>::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<Shared>::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = std::size_t;

    TextList() = default;
    // Implicit: a list of texts reads as one.
    TextList(std::vector<std::string> texts) {
        texts_.reserve(texts.size());
        for (auto& text : texts) {
            texts_.push_back(std::make_shared<const std::string>(std::move(text)));
        }
    }

    TextList(std::initializer_list<std::string> texts)
        : TextList(std::vector<std::string>(texts)) {}

    std::size_t size() const { return texts_.size(); }
    bool empty() const { return texts_.empty(); }
    const std::string& operator[](std::size_t i) const { return *texts_[i]; }
    // The text, shared: it lives on with whoever holds it.
    std::shared_ptr<const std::string> shared(std::size_t i) const { return texts_[i]; }
    const_iterator begin() const { return const_iterator(texts_.begin()); }
    const_iterator end() const { return const_iterator(texts_.end()); }

    void pushFront(std::string text) {
        texts_.insert(texts_.begin(), std::make_shared<const std::string>(std::move(text)));
    }
    template <typename Predicate>
    void eraseIf(Predicate matches) {
        std::erase_if(texts_, [&](const Shared& text) { return matches(*text); });
    }
    void truncate(std::size_t size) {
        if (texts_.size() > size) {
            texts_.resize(size);
        }
    }
    void clear() { texts_.clear(); }

    // Copies every text.
    std::vector<std::string> toVector() const { return {begin(), end()}; }

    friend bool operator==(const TextList& a, const TextList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::vector<Shared> texts_;
};

}  // namespace tavelo
