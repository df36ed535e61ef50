// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace tavelo::platform {

// Runs `task` on the event loop once `wait` has passed, on a later turn of the loop where it is
// none; never once `context` is gone.
inline void laterOnLoop(QObject* context, std::chrono::milliseconds wait,
                        std::function<void()> task) {
    if (wait.count() <= 0) {
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    } else {
        QTimer::singleShot(wait, context, std::move(task));
    }
}

}  // namespace tavelo::platform
