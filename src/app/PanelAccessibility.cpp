// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PanelAccessibility.h"

#include <QAccessibleWidget>

#include "app/KeyPanel.h"
#include "views/AccessibleViews.h"

#include "wording/Texts.h"

namespace tavelo {
namespace {

// The panel as a window (Qt would make a plain widget of it), named for what it shows.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(KeyPanel* panel) : QAccessibleWidget(panel, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? wording::panelName() : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    if (auto* panel = dynamic_cast<KeyPanel*>(object)) {
        return new PanelAccessible(panel);
    }
    return views::accessibleInterface(object);
}

}  // namespace

void installPanelAccessibility() {
    QAccessible::installFactory(makeInterface);
}

}  // namespace tavelo
