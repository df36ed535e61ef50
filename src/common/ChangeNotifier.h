// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>

namespace tavelo {

// Announces the writes of an object's observable values. The owner calls announce() before it
// stores each new value, also when the value is equal to the old one; observers subscribe to the
// object as a whole and keep their Subscription for as long as they want to hear.
class ChangeNotifier {
public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<std::map<int, std::function<void()>>> observers, int id)
            : observers_(std::move(observers)), id_(id) {}
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept {
            cancel();
            observers_ = std::move(other.observers_);
            id_ = other.id_;
            other.observers_.reset();
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }

    private:
        void cancel() {
            if (auto observers = observers_.lock()) {
                observers->erase(id_);
            }
            observers_.reset();
        }
        std::weak_ptr<std::map<int, std::function<void()>>> observers_;
        int id_ = 0;
    };

    [[nodiscard]] Subscription subscribe(std::function<void()> observer) {
        const int id = nextId_++;
        observers_->emplace(id, std::move(observer));
        return Subscription(observers_, id);
    }

    void announce() const {
        // A copy, so that an observer may subscribe or unsubscribe while being told.
        const auto observers = *observers_;
        for (const auto& [id, observer] : observers) {
            observer();
        }
    }

private:
    std::shared_ptr<std::map<int, std::function<void()>>> observers_ =
        std::make_shared<std::map<int, std::function<void()>>>();
    int nextId_ = 1;
};

}  // namespace tavelo
