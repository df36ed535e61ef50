// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal/PortalGlobalShortcut.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <algorithm>

#include "platform/qt/QtBus.h"

namespace tavelo::platform {
namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kShortcutId = QStringLiteral("toggle-panel");
// The portal service is started on demand, which takes seconds on a cold start: its answers are
// awaited this long, on the event loop.
constexpr int kPortalWaitMs = 25000;
// A bus connection of its own: the portal knows a program by its connection, and the app id
// must be told before any other call to the portal on it, which Qt may make on the
// shared one.
const QString kConnectionName = QStringLiteral("tavelo-portal");

// One entry of the portal's list of shortcuts: its id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QDBusMessage portalCall(const QString& interface, const QString& method,
                        const QList<QVariant>& arguments) {
    auto call = QDBusMessage::createMethodCall(kPortal, kPortalPath, interface, method);
    call.setArguments(arguments);
    return call;
}

}  // namespace
}  // namespace tavelo::platform

Q_DECLARE_METATYPE(tavelo::platform::PortalShortcut)

namespace tavelo::platform {

std::unique_ptr<PortalGlobalShortcut> PortalGlobalShortcut::create(const QString& appId,
                                                                   const QString& action, Log& log,
                                                                   const QString& busAddress) {
    std::unique_ptr<PortalGlobalShortcut> shortcut(new PortalGlobalShortcut(
        busAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)
            : QDBusConnection::connectToBus(busAddress, kConnectionName),
        action, log));
    if (!shortcut->bus_.isConnected()) {
        noService(log);
        return nullptr;
    }
    shortcut->introduce(appId);
    return shortcut;
}

void PortalGlobalShortcut::introduce(const QString& appId) {
    // Portals older than this interface, or one that knows the program already (from the
    // service or scope that started it), refuse; either way the portal names it as it can.
    call(portalCall(QStringLiteral("org.freedesktop.host.portal.Registry"),
                    QStringLiteral("Register"), {appId, QVariantMap{}}),
         [this](const QDBusMessage&) { askVersion(); });
}

void PortalGlobalShortcut::askVersion() {
    const auto answered = [this](const QDBusMessage& version) {
        if (version.type() != QDBusMessage::ReplyMessage) {
            noService(log_);
            return;
        }
        offered_ = true;
        if (wanted_) {
            createSession();
        }
    };
    call(portalCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {kInterface, QStringLiteral("version")}),
         answered);
}

void PortalGlobalShortcut::noService(Log& log) {
    log.write(
        "No global shortcut service in this session: bind 'tavelo --toggle' to a shortcut of the "
        "desktop to open the panel");
}

void PortalGlobalShortcut::call(const QDBusMessage& message,
                                std::function<void(const QDBusMessage&)> done) {
    callThen(bus_, message, this, std::move(done), kPortalWaitMs);
}

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, QString action, Log& log)
    : bus_(std::move(bus)), action_(std::move(action)), log_(log) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
    // Leaving the bus ends the portal's session. The connection closes once no object refers to
    // it, ours included.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QString PortalGlobalShortcut::trigger(KeyCombination combination) {
    QString text;
    if ((combination.modifiers & kPrimaryModifier) != 0) {
        text += QStringLiteral("CTRL+");
    }
    if ((combination.modifiers & kSecondaryModifier) != 0) {
        text += QStringLiteral("LOGO+");
    }
    switch (combination.key) {
        case KeyName::V:
            text += QStringLiteral("v");
            break;
    }
    return text;
}

bool PortalGlobalShortcut::registerHotKey(KeyCombination combination,
                                          std::function<void()> onPress) {
    combination_ = combination;
    onPress_ = std::move(onPress);
    wanted_ = true;
    if (offered_) {
        createSession();
    }
    return true;
}

void PortalGlobalShortcut::createSession() {
    bus_.connect(kPortal, kPortalPath, kInterface, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("tavelo")}}},
            SLOT(sessionCreated(uint, QVariantMap)));
}

void PortalGlobalShortcut::request(const QString& method, QList<QVariant> arguments,
                                   const char* slot) {
    // The answer comes as a signal on an object named by the token and our connection; it is
    // listened for before the call, so that no answer comes before we listen.
    const QString token = QStringLiteral("tavelo%1").arg(++requests_);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = kPortalPath + QStringLiteral("/request/") + sender + "/" + token;
    const auto listen = [this, slot](const QString& path) {
        bus_.connect(kPortal, path, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, slot);
    };
    listen(expected);
    auto options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    call(portalCall(kInterface, method, arguments),
         [this, expected, listen](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                 log_.write("The desktop portal refused the hot key: " +
                            reply.errorMessage().toStdString());
                 return;
             }
             // Portals older than the handle token answer on a path of their own.
             const auto handle = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
             if (handle != expected) {
                 listen(handle);
             }
         });
}

void PortalGlobalShortcut::sessionCreated(uint response, const QVariantMap& results) {
    // A string by the interface's description; an object path from some portals.
    const auto handle = results.value(QStringLiteral("session_handle"));
    session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    if (response != 0 || session_.isEmpty()) {
        giveUp("the portal opened no session for it");
        return;
    }
    const QList<PortalShortcut> shortcuts{
        {kShortcutId,
         {{QStringLiteral("description"), action_},
          {QStringLiteral("preferred_trigger"), trigger(combination_)}}}};
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts),
             QString(), QVariantMap{}},
            SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalGlobalShortcut::shortcutsBound(uint response, const QVariantMap& results) {
    if (response != 0) {
        giveUp("the desktop did not allow it");
        return;
    }
    QList<PortalShortcut> bound;
    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> bound;
    const auto ours = std::find_if(bound.begin(), bound.end(), [](const PortalShortcut& shortcut) {
        return shortcut.id == kShortcutId;
    });
    // Keys are told where the portal tells them; none told means none bound (the user's answer
    // to an earlier start, kept).
    const QString keys = QStringLiteral("trigger_description");
    if (ours == bound.end() ||
        (ours->properties.contains(keys) && ours->properties.value(keys).toString().isEmpty())) {
        giveUp("the desktop bound no keys to it");
    }
}

void PortalGlobalShortcut::giveUp(const char* why) {
    log_.write(std::string("No hot key: ") + why +
               "; bind 'tavelo --toggle' to a shortcut of the desktop to open the panel");
}

void PortalGlobalShortcut::activated(const QDBusObjectPath& session, const QString& shortcut,
                                     qulonglong, const QVariantMap&) {
    if (session.path() == session_ && shortcut == kShortcutId && onPress_) {
        onPress_();
    }
}

}  // namespace tavelo::platform
