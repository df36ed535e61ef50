#include "app/KeyMonitor.h"

#include <QApplication>

namespace tavelo {

KeyMonitor::KeyMonitor(std::function<bool(const QKeyEvent&)> handler)
    : handler_(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
}

KeyMonitor::~KeyMonitor() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A key press passes the filter again for each widget it is handed to; look at it once,
    // where it first arrives: at the window.
    // An open menu has the keyboard for itself.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
        QApplication::activePopupWidget() == nullptr) {
        return handler_(static_cast<const QKeyEvent&>(*event));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavelo
