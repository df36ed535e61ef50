// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gnome/GnomeExtensionOffer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QFile>
#include <QStandardPaths>
#include <QVariantMap>
#include <utility>

#include "platform/qt/QtBus.h"

namespace tavelo::platform {
namespace {

// Offers the user, through a desktop notification, to turn on the shell extension, and carries out
// the answer. start() asks the shell what it knows of the extension, and its reply decides whether
// offer() posts a notification. The reply to that gives the id by which actionInvoked() knows its
// own notification among those of other programs. `loaded_`, set when the offer is made, decides
// whether a yes goes to the shell at once or into its settings.
const QString kUuid = QString::fromLatin1(kTaveloExtensionUuid);
const QString kShell = QStringLiteral("org.gnome.Shell");
const QString kShellPath = QStringLiteral("/org/gnome/Shell");
const QString kExtensions = QStringLiteral("org.gnome.Shell.Extensions");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kEnable = QStringLiteral("enable");
const QString kDecline = QStringLiteral("decline");
// The shell's extension states that cannot be turned on: a failed load, another shell version.
constexpr double kStateError = 3;
constexpr double kStateOutOfDate = 4;

// Whether the extension is in one of the folders the shell loads extensions from.
bool installed() {
    const QString metadata =
        QStringLiteral("gnome-shell/extensions/") + kUuid + QStringLiteral("/metadata.json");
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation, metadata).isEmpty();
}

}  // namespace

GnomeExtensionOffer::GnomeExtensionOffer(Log& log, Texts texts, Choices choices)
    : log_(log), texts_(std::move(texts)), choices_(std::move(choices)) {}

void GnomeExtensionOffer::start() {
    // Without a function to ask, nothing is offered, as after a no.
    if (!choices_.declined || choices_.declined()) {
        return;
    }
    auto call = QDBusMessage::createMethodCall(kShell, kShellPath, kExtensions, "GetExtensionInfo");
    call.setArguments({kUuid});
    callThen(QDBusConnection::sessionBus(), call, this, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        const auto info = qdbus_cast<QVariantMap>(reply.arguments().front());
        if (info.isEmpty()) {
            // Not loaded: installed during this session, or not at all.
            if (installed()) {
                offer(false);
            }
            return;
        }
        // A missing state reads as 0, which is neither of the two that rule out an offer.
        const double state = info.value(QStringLiteral("state")).toDouble();
        if (state != kStateError && state != kStateOutOfDate) {
            offer(true);
        }
    });
}

void GnomeExtensionOffer::offer(bool loaded) {
    loaded_ = loaded;
    auto bus = QDBusConnection::sessionBus();
    // Connected before the notification is sent, so that no press can come unheard. The signal
    // comes for the notifications of other programs too.
    bus.connect(kNotifications, kNotificationsPath, kNotifications, QStringLiteral("ActionInvoked"),
                this, SLOT(actionInvoked(uint, QString)));
    auto notify = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kNotifications,
                                                 "Notify");
    // The order and types are fixed by Notify: the 0u (replace no earlier notification) must be
    // unsigned, the actions are pairs of key and label, and -1 leaves the time on screen to the
    // server. The keys come back in actionInvoked().
    notify.setArguments(
        {QStringLiteral("Tavelo"), 0u, QStringLiteral("org.tavelo.Tavelo"), texts_.title,
         loaded ? texts_.body : texts_.bodyNextLogin,
         QStringList{kEnable, texts_.enable, kDecline, texts_.decline},
         QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.tavelo.Tavelo")}}, -1});
    callThen(bus, notify, this, [this](const QDBusMessage& reply) {
        // If Notify fails, the id stays 0 and actionInvoked() ignores whatever comes.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            notification_ = reply.arguments().front().toUInt();
        }
    });
}

void GnomeExtensionOffer::actionInvoked(uint id, const QString& action) {
    if (notification_ == 0 || id != notification_) {
        return;
    }
    // Forgotten before acting, so a second press on the same notification does nothing.
    notification_ = 0;
    if (action == kDecline) {
        choices_.choose(false);
        log_.write("Tavelo's GNOME Shell extension stays off, as chosen; it is offered no more");
    } else if (action == kEnable && !loaded_) {
        choices_.choose(true);
        log_.write("Tavelo's GNOME Shell extension is turned on from the next login, as chosen");
    } else if (action == kEnable) {
        auto enable =
            QDBusMessage::createMethodCall(kShell, kShellPath, kExtensions, "EnableExtension");
        enable.setArguments({kUuid});
        callThen(QDBusConnection::sessionBus(), enable, this, [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                log_.write("GNOME Shell did not turn on Tavelo's extension: " +
                           reply.errorMessage().toStdString());
            }
        });
    }
}

}  // namespace tavelo::platform
