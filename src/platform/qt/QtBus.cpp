// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtBus.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <utility>

namespace tavelo::platform {

bool serviceRuns(const QDBusConnection& bus, const QString& service) {
    // The connection is tested first, so a bus that is not connected gives false without a
    // question to the daemon. A query that fails gives false as well, since value() of a failed
    // reply is a default bool.
    return bus.isConnected() && bus.interface()->isServiceRegistered(service).value();
}

void callThen(const QDBusConnection& bus, const QDBusMessage& message, QObject* owner,
              std::function<void(const QDBusMessage&)> done, int timeLimitMs) {
    whenAnswered(bus.asyncCall(message, timeLimitMs), owner, std::move(done));
}

void whenAnswered(const QDBusPendingCall& call, QObject* owner,
                  std::function<void(const QDBusMessage&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    // The watcher is a child of `owner`, so deleting the owner deletes the watcher and this
    // connection with it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [watcher, done = std::move(done)] {
                         // deleteLater waits for the event loop, so the watcher can still give its
                         // reply to `done`.
                         watcher->deleteLater();
                         done(watcher->reply());
                     });
}

}  // namespace tavelo::platform
