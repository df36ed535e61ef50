// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtMainLoop.h"

#include <QMetaObject>
#include <QTimer>

namespace tavelo::platform {

QtMainLoop::QtMainLoop() = default;
QtMainLoop::~QtMainLoop() = default;

void QtMainLoop::repeat(Duration interval, std::weak_ptr<void> target, std::function<void()> tick) {
    auto* timer = new QTimer(&context_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    // The timer is a child of context_, so it stops when this object is destroyed.
    QObject::connect(timer, &QTimer::timeout, &context_,
                     [target = std::move(target), tick = std::move(tick)] {
                         // `alive` keeps the target from being destroyed while tick runs; once the
                         // target has expired, a timeout does nothing.
                         if (auto alive = target.lock()) {
                             tick();
                         }
                     });
    timer->start();
}

void QtMainLoop::runAfter(Duration delay, std::function<void()> task) {
    QTimer::singleShot(delay, Qt::PreciseTimer, &context_, std::move(task));
}

void QtMainLoop::post(std::function<void()> task) {
    // Queued even when called from the loop's own thread, so the task runs after the caller has
    // returned to the loop.
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace tavelo::platform
