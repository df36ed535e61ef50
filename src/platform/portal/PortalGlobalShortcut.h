// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/HotKey.h"
#include "platform/Log.h"

namespace tavelo::platform {

// A global shortcut held by the desktop portal (its GlobalShortcuts interface), for desktops
// whose compositor binds keys for programs there rather than through KDE's or GNOME's own
// service. Our keys are only the preferred ones: the portal keeps what the user chose, and may
// ask the user the first time.
//
// Nothing waits for the portal, which the bus starts on demand and may take seconds to come:
// every call is answered later, on the event loop, and the hot key works from its answer on.
class PortalGlobalShortcut : public QObject, public HotKey {
    Q_OBJECT
public:
    // None without a session bus. `appId` names the desktop entry the portal shows and keeps
    // the binding under, `action` what the hot key does; `busAddress` is the session bus's, if not
    // the one this process was started with. Where there is no bus, or the portal turns out to
    // offer no global shortcuts, the log says so.
    static std::unique_ptr<PortalGlobalShortcut> create(const QString& appId, const QString& action,
                                                        Log& log,
                                                        const QString& busAddress = QString());
    ~PortalGlobalShortcut() override;

    // True: the portal is asked once it has answered that it offers global shortcuts; its answer
    // comes later, and a refusal is logged.
    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

    // The keys in the portal's terms ("CTRL+LOGO+v").
    static QString trigger(KeyCombination combination);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

private:
    PortalGlobalShortcut(QDBusConnection bus, QString action, Log& log);

    // Tells the portal our app id, then asks whether it offers global shortcuts.
    void introduce(const QString& appId);
    void askVersion();
    static void noService(Log& log);
    void createSession();
    // Calls `method` of the portal with the request answered at `slot`; a refusal is logged.
    void request(const QString& method, QList<QVariant> arguments, const char* slot);
    // Calls `message` on our connection; `done` gets the reply or the error.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done);
    void giveUp(const char* why);

    QDBusConnection bus_;
    QString action_;
    Log& log_;
    KeyCombination combination_{};
    std::function<void()> onPress_;
    QString session_;
    int requests_ = 0;
    bool offered_ = false;  // the portal answered that it has global shortcuts
    bool wanted_ = false;   // a hot key was registered
};

}  // namespace tavelo::platform
