// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/HotKey.h"

namespace tavelo::platform {

// A global shortcut held by KDE's shortcut service (inside KWin) over the session bus: the
// compositor sees every key, so only it can tell us of a press while another program has the
// focus.
class KGlobalAccelHotKey : public QObject, public HotKey {
    Q_OBJECT
public:
    // None when the service is not on the session bus. `action`: what the hot key does, as the
    // desktop's shortcut settings list it.
    static std::unique_ptr<KGlobalAccelHotKey> create(const QString& action);

    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override;

private slots:
    void pressed(const QString& component, const QString& action, qlonglong timestamp);

private:
    explicit KGlobalAccelHotKey(QString action) : action_(std::move(action)) {}

    QString action_;
    std::function<void()> onPress_;
};

}  // namespace tavelo::platform
