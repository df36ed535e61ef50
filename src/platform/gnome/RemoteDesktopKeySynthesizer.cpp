// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/RemoteDesktopKeySynthesizer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/PasteTimings.h"
#include "platform/qt/QtBus.h"

namespace tavelo::platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr unsigned int kControlL = 0xffe3;  // X keysyms
constexpr unsigned int kV = 0x0076;

// Calls a method of the remote desktop service; `done` gets the reply on the main loop.
void call(const QString& path, const QString& interface, const QString& name,
          std::function<void(const QDBusMessage&)> done) {
    callThen(QDBusConnection::sessionBus(),
             QDBusMessage::createMethodCall(kService, path, interface, name), nullptr,
             std::move(done));
}

struct KeyEvent {
    unsigned int keysym;
    bool pressed;
};

// One key event at a time, with a pause between them: the input method (IBus, on every GNOME
// desktop) looks at each key on its own time, and sent at once the letter arrived without its
// Control (a bare "v" in Mousepad). The session stops after the last one.
void sendKeysyms(const QString& session, std::vector<KeyEvent> events) {
    if (events.empty()) {
        QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
            kService, session, kSessionInterface, QStringLiteral("Stop")));
        return;
    }
    auto message = QDBusMessage::createMethodCall(kService, session, kSessionInterface,
                                                  QStringLiteral("NotifyKeyboardKeysym"));
    message << events.front().keysym << events.front().pressed;
    QDBusConnection::sessionBus().send(message);
    events.erase(events.begin());
    QTimer::singleShot(kKeyPause, [session, events = std::move(events)]() mutable {
        sendKeysyms(session, std::move(events));
    });
}

}  // namespace

std::unique_ptr<RemoteDesktopKeySynthesizer> RemoteDesktopKeySynthesizer::create() {
    if (!serviceRuns(QDBusConnection::sessionBus(), kService)) {
        return nullptr;
    }
    return std::unique_ptr<RemoteDesktopKeySynthesizer>(new RemoteDesktopKeySynthesizer);
}

void RemoteDesktopKeySynthesizer::postPaste() {
    call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService,
         QStringLiteral("CreateSession"), [](const QDBusMessage& created) {
             if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
                 return;
             }
             const QString session =
                 qvariant_cast<QDBusObjectPath>(created.arguments().front()).path();
             call(session, kSessionInterface, QStringLiteral("Start"),
                  [session](const QDBusMessage& started) {
                      if (started.type() != QDBusMessage::ReplyMessage) {
                          sendKeysyms(session, {});
                          return;
                      }
                      sendKeysyms(session,
                                  {{kControlL, true}, {kV, true}, {kV, false}, {kControlL, false}});
                  });
         });
}

}  // namespace tavelo::platform
