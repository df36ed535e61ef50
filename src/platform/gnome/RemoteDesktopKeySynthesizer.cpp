#include "platform/gnome/RemoteDesktopKeySynthesizer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <functional>

namespace tavelo::platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr unsigned int kControlL = 0xffe3;  // X keysyms
constexpr unsigned int kV = 0x0076;

// Calls a method of the remote desktop service; `done` gets the reply on the main loop.
void call(const QString& path, const QString& interface, const QString& name,
          std::function<void(const QDBusMessage&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, path, interface, name)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [watcher, done = std::move(done)] {
                         done(watcher->reply());
                         watcher->deleteLater();
                     });
}

void sendKeysym(const QString& session, unsigned int symbol, bool pressed) {
    auto message = QDBusMessage::createMethodCall(kService, session, kSessionInterface,
                                                  QStringLiteral("NotifyKeyboardKeysym"));
    message << symbol << pressed;
    QDBusConnection::sessionBus().send(message);
}

}  // namespace

std::unique_ptr<RemoteDesktopKeySynthesizer> RemoteDesktopKeySynthesizer::create() {
    auto bus = QDBusConnection::sessionBus();
    // The bus itself answers this at once.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService).value()) {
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
                      if (started.type() == QDBusMessage::ReplyMessage) {
                          // In order on the one connection, the stop after the keys.
                          sendKeysym(session, kControlL, true);
                          sendKeysym(session, kV, true);
                          sendKeysym(session, kV, false);
                          sendKeysym(session, kControlL, false);
                      }
                      QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
                          kService, session, kSessionInterface, QStringLiteral("Stop")));
                  });
         });
}

}  // namespace tavelo::platform
