// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tavelo::platform {

// The program's one thread of work. Every callback runs on that thread, from the event loop.
class MainLoop {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~MainLoop() = default;

    // Calls `tick` every `interval`, also while a menu is open, until the loop ends. The timer
    // holds `target` weakly: once the target is gone, ticks do nothing; while a tick runs, the
    // target is kept alive.
    virtual void repeat(Duration interval, std::weak_ptr<void> target,
                        std::function<void()> tick) = 0;

    // Runs `task` once, `delay` from now.
    virtual void runAfter(Duration delay, std::function<void()> task) = 0;

    // Runs `task` once, after the work that is already queued.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace tavelo::platform
