#include "platform/wayland/KGlobalAccelHotKey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace tavelo::platform {
namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kComponent = QStringLiteral("tavelo");
const QString kAction = QStringLiteral("toggle-panel");
// The service's flags: the keys given are the action's default (what the desktop's settings
// reset it to); the action is present now, on the keys the user saved for it if any.
constexpr uint kIsDefault = 0x1;
constexpr uint kSetPresent = 0x2;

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

std::unique_ptr<KGlobalAccelHotKey> KGlobalAccelHotKey::create() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService).value()) {
        return nullptr;
    }
    return std::unique_ptr<KGlobalAccelHotKey>(new KGlobalAccelHotKey());
}

bool KGlobalAccelHotKey::registerHotKey(KeyCombination combination, std::function<void()> onPress) {
    auto bus = QDBusConnection::sessionBus();
    QDBusInterface service(kService, QStringLiteral("/kglobalaccel"),
                           QStringLiteral("org.kde.KGlobalAccel"), bus);
    const QStringList action{kComponent, kAction, QStringLiteral("Tavelo"),
                             QStringLiteral("Mostrar historial")};
    if (!service.call(QStringLiteral("doRegister"), action).errorMessage().isEmpty()) {
        return false;
    }
    const auto keys = QVariant::fromValue(QList<int>{qtKeyCode(combination)});
    service.call(QStringLiteral("setShortcut"), action, keys, kIsDefault);
    // The user's own binding wins over ours; another program's shortcut on the same keys, or
    // a binding the user removed, leaves the action without keys.
    const QDBusReply<QList<int>> granted =
        service.call(QStringLiteral("setShortcut"), action, keys, kSetPresent);
    if (!granted.isValid() || granted.value().count(0) == granted.value().size()) {
        return false;
    }
    onPress_ = std::move(onPress);
    return bus.connect(kService, QStringLiteral("/component/") + kComponent,
                       QStringLiteral("org.kde.kglobalaccel.Component"),
                       QStringLiteral("globalShortcutPressed"), this,
                       SLOT(pressed(QString, QString, qlonglong)));
}

void KGlobalAccelHotKey::pressed(const QString& component, const QString& action, qlonglong) {
    if (component == kComponent && action == kAction && onPress_) {
        onPress_();
    }
}

}  // namespace tavelo::platform
