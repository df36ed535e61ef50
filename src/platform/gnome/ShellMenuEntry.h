// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QMetaType>
#include <QString>

namespace tavelo::platform {

// One entry of Tavelo's menu in GNOME Shell's top bar, as the extension takes it:
// (label, enabled, checkable, checked), a separator where the label is empty.
struct ShellMenuEntry {
    QString label;
    bool enabled;
    bool checkable;
    bool checked;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ShellMenuEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, ShellMenuEntry& entry);

}  // namespace tavelo::platform

Q_DECLARE_METATYPE(tavelo::platform::ShellMenuEntry)
