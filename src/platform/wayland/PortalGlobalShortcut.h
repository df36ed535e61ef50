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
class PortalGlobalShortcut : public QObject, public HotKey {
    Q_OBJECT
public:
    // None when the session's portal offers no global shortcuts. `appId` names the desktop entry
    // the portal shows and keeps the binding under; `busAddress` is the session bus's, if not
    // the one this process was started with.
    static std::unique_ptr<PortalGlobalShortcut> create(const QString& appId, Log& log,
                                                        const QString& busAddress = QString());
    ~PortalGlobalShortcut() override;

    // True once the portal is asked; the answer comes later, and a refusal is logged.
    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

    // The keys in the portal's terms ("CTRL+LOGO+v").
    static QString trigger(KeyCombination combination);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

private:
    PortalGlobalShortcut(QDBusConnection bus, Log& log);

    // Calls `method` of the portal with the request answered at `slot`; false if refused at once.
    bool request(const QString& method, QList<QVariant> arguments, const char* slot);
    void giveUp(const char* why);

    QDBusConnection bus_;
    Log& log_;
    KeyCombination combination_{};
    std::function<void()> onPress_;
    QString session_;
    int requests_ = 0;
};

}  // namespace tavelo::platform
