// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kde/KGlobalAccelHotKey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include "platform/qt/QtBus.h"

namespace tavelo::platform {
namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kComponent = QStringLiteral("tavelo");
const QString kAction = QStringLiteral("toggle-panel");
// The service's flags: the keys given are the action's default (what the desktop's settings
// reset it to); the action is present now, on the keys the user saved for it if any.
constexpr uint kIsDefault = 0x1;
constexpr uint kSetPresent = 0x2;

QDBusMessage serviceCall(const QString& method, const QList<QVariant>& arguments) {
    auto call = QDBusMessage::createMethodCall(kService, QStringLiteral("/kglobalaccel"),
                                               QStringLiteral("org.kde.KGlobalAccel"), method);
    call.setArguments(arguments);
    return call;
}

// In the service's terms, Qt's key codes: Meta for Super, Control for Ctrl.
int qtKeyCode(KeyCombination combination) {
    int code = 0;
    switch (combination.key) {
        case KeyName::V:
            code = Qt::Key_V;
            break;
    }
    if ((combination.modifiers & kPrimaryModifier) != 0) {
        code |= Qt::ControlModifier;
    }
    if ((combination.modifiers & kSecondaryModifier) != 0) {
        code |= Qt::MetaModifier;
    }
    return code;
}

}  // namespace

std::unique_ptr<KGlobalAccelHotKey> KGlobalAccelHotKey::create(const QString& action) {
    if (!serviceRuns(QDBusConnection::sessionBus(), kService)) {
        return nullptr;
    }
    return std::unique_ptr<KGlobalAccelHotKey>(new KGlobalAccelHotKey(action));
}

bool KGlobalAccelHotKey::registerHotKey(KeyCombination combination, std::function<void()> onPress) {
    auto bus = QDBusConnection::sessionBus();
    const QStringList action{kComponent, kAction, QStringLiteral("Tavelo"), action_};
    const auto keys = QVariant::fromValue(QList<int>{qtKeyCode(combination)});
    // The calls are answered in the order they are sent, and nothing here waits for them: the
    // hot key works from the service's answer on.
    bus.send(serviceCall(QStringLiteral("doRegister"), {action}));
    bus.send(serviceCall(QStringLiteral("setShortcut"), {action, keys, kIsDefault}));
    callThen(bus, serviceCall(QStringLiteral("setShortcut"), {action, keys, kSetPresent}), this,
             [this, onPress = std::move(onPress)](const QDBusMessage& granted) {
                 const QDBusReply<QList<int>> reply(granted);
                 // The user's own binding wins over ours; another program's shortcut on the same
                 // keys, or a binding the user removed, leaves the action without keys.
                 if (!reply.isValid() || reply.value().count(0) == reply.value().size()) {
                     return;
                 }
                 onPress_ = onPress;
                 QDBusConnection::sessionBus().connect(
                     kService, QStringLiteral("/component/") + kComponent,
                     QStringLiteral("org.kde.kglobalaccel.Component"),
                     QStringLiteral("globalShortcutPressed"), this,
                     SLOT(pressed(QString, QString, qlonglong)));
             });
    return true;
}

void KGlobalAccelHotKey::pressed(const QString& component, const QString& action, qlonglong) {
    if (component == kComponent && action == kAction && onPress_) {
        onPress_();
    }
}

}  // namespace tavelo::platform
