// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyMonitor.h"

#include <QApplication>

namespace tavelo {

// The filter sits on the window, not on the application: filters of the application see a key
// first, and Qt's accessibility bridge is one of them. It hands each key to the screen reader
// and delivers it again once the reader has let it through; a filter of the application
// installed after it would take the key from the reader, which then hears nothing typed.
KeyMonitor::KeyMonitor(QWindow& window, std::function<bool(const QKeyEvent&)> handler)
    : window_(&window), handler_(std::move(handler)) {
    window.installEventFilter(this);
}

KeyMonitor::~KeyMonitor() {
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
    }
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // An open menu has the keyboard for itself.
    if (event->type() == QEvent::KeyPress && QApplication::activePopupWidget() == nullptr) {
        return handler_(static_cast<const QKeyEvent&>(*event));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavelo
