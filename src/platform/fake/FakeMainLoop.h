// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "platform/MainLoop.h"

namespace tavelo::platform {

// A main loop on a manual clock: nothing runs until the test calls advance() or runQueued().
class FakeMainLoop : public MainLoop {
public:
    // The first tick comes one full interval from now. The interval must be above zero, or
    // advance() would find the timer due at the same moment for ever.
    void repeat(Duration interval, std::weak_ptr<void> target,
                std::function<void()> tick) override {
        timers_.push_back({interval, now_ + interval, std::move(target), std::move(tick)});
    }
    void runAfter(Duration delay, std::function<void()> task) override {
        delayed_.push_back({now_ + delay, std::move(task)});
    }
    void post(std::function<void()> task) override { queued_.push_back(std::move(task)); }

    Duration now() const { return now_; }
    std::size_t timerCount() const { return timers_.size(); }
    std::size_t pendingTasks() const { return queued_.size() + delayed_.size(); }

    // Runs every queued task, including those queued while running.
    void runQueued() {
        while (!queued_.empty()) {
            // Taken out of the queue before it runs, since the task may post more and so move the
            // vector's elements.
            auto task = std::move(queued_.front());
            queued_.erase(queued_.begin());
            task();
        }
    }

    // Moves the clock forward, firing timers and delayed tasks in time order.
    void advance(Duration by) {
        const Duration end = now_ + by;
        runQueued();
        while (true) {
            // One unit past the end means that nothing is due. With a timer every 10 units from 0,
            // advance(25) stops at 10 and 20; the next due time, 30, leaves 26 here, which ends
            // the loop with the clock at 25.
            Duration next = end + Duration(1);
            for (const auto& timer : timers_) {
                next = std::min(next, timer.due);
            }
            for (const auto& task : delayed_) {
                next = std::min(next, task.due);
            }
            if (next > end) {
                break;
            }
            now_ = next;
            fireDue();
            runQueued();
        }
        now_ = end;
    }

private:
    struct Timer {
        Duration interval;
        Duration due;
        std::weak_ptr<void> target;
        std::function<void()> tick;
    };
    struct Delayed {
        Duration due;
        std::function<void()> task;
    };

    void fireDue() {
        // Delayed tasks run before timers due at the same moment. After an erase the index stays,
        // as the next entry has moved into its place.
        for (std::size_t i = 0; i < delayed_.size();) {
            if (delayed_[i].due <= now_) {
                auto task = std::move(delayed_[i].task);
                delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
                task();
            } else {
                ++i;
            }
        }
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            if (timers_[i].due <= now_) {
                timers_[i].due += timers_[i].interval;
                if (auto alive = timers_[i].target.lock()) {
                    // A copy, because a tick that calls repeat() may reallocate timers_ while its
                    // own function is running.
                    auto tick = timers_[i].tick;
                    tick();
                }
            }
        }
    }

    Duration now_{0};
    std::vector<Timer> timers_;
    std::vector<Delayed> delayed_;
    std::vector<std::function<void()>> queued_;
};

}  // namespace tavelo::platform
