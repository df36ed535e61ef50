// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <functional>

namespace tavelo::platform {

// Whether `service` is on `bus` now. Only the bus daemon is asked: it answers at once and
// starts nothing.
bool serviceRuns(const QDBusConnection& bus, const QString& service);

// Sends `message` on `bus` and hands its reply, or the error that ended it, to `done` on the
// event loop; nothing waits for it. The call belongs to `owner` (if any): an answer that comes
// after the owner is gone is dropped with it.
void callThen(const QDBusConnection& bus, const QDBusMessage& message, QObject* owner,
              std::function<void(const QDBusMessage&)> done, int timeLimitMs = -1);

// Hands the reply to a call already made (a generated proxy's), or the error that ended it, to
// `done` on the event loop, as callThen does.
void whenAnswered(const QDBusPendingCall& call, QObject* owner,
                  std::function<void(const QDBusMessage&)> done);

}  // namespace tavelo::platform
