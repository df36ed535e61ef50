// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "platform/MainLoop.h"

namespace tavelo::platform {

// The Qt event loop. Timers are precise (a half-second poll must not drift by the coarse
// timers' 5 %) and live as long as this object.
class QtMainLoop : public MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;
    QtMainLoop(const QtMainLoop&) = delete;
    QtMainLoop& operator=(const QtMainLoop&) = delete;

    void repeat(Duration interval, std::weak_ptr<void> target, std::function<void()> tick) override;
    void runAfter(Duration delay, std::function<void()> task) override;
    void post(std::function<void()> task) override;

private:
    QObject context_;
};

}  // namespace tavelo::platform
