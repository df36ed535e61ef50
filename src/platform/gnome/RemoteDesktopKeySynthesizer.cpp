#include "platform/gnome/RemoteDesktopKeySynthesizer.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace tavelo::platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr unsigned int kControlL = 0xffe3;  // X keysyms
constexpr unsigned int kV = 0x0076;

}  // namespace

std::unique_ptr<RemoteDesktopKeySynthesizer> RemoteDesktopKeySynthesizer::create() {
    auto bus = QDBusConnection::sessionBus();
    QDBusInterface remoteDesktop(kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                 kService, bus);
    if (!remoteDesktop.isValid()) {
        return nullptr;
    }
    const QDBusReply<QDBusObjectPath> session = remoteDesktop.call(QStringLiteral("CreateSession"));
    if (!session.isValid()) {
        return nullptr;
    }
    QDBusInterface started(kService, session.value().path(), kSessionInterface, bus);
    if (!started.call(QStringLiteral("Start")).errorMessage().isEmpty()) {
        return nullptr;
    }
    return std::unique_ptr<RemoteDesktopKeySynthesizer>(
        new RemoteDesktopKeySynthesizer(session.value().path()));
}

RemoteDesktopKeySynthesizer::~RemoteDesktopKeySynthesizer() {
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
        kService, session_, kSessionInterface, QStringLiteral("Stop")));
}

void RemoteDesktopKeySynthesizer::keysym(unsigned int symbol, bool pressed) const {
    // Sent in order on the one connection; nothing waits for the answers.
    auto call = QDBusMessage::createMethodCall(kService, session_, kSessionInterface,
                                               QStringLiteral("NotifyKeyboardKeysym"));
    call << symbol << pressed;
    QDBusConnection::sessionBus().send(call);
}

void RemoteDesktopKeySynthesizer::postPaste() {
    keysym(kControlL, true);
    keysym(kV, true);
    keysym(kV, false);
    keysym(kControlL, false);
}

}  // namespace tavelo::platform
