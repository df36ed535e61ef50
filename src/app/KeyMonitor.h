// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace tavelo {

// Sees every key press a window receives while it exists; a press its handler consumes goes no
// further.
class KeyMonitor : public QObject {
public:
    KeyMonitor(QWindow& window, std::function<bool(const QKeyEvent&)> handler);
    ~KeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    std::function<bool(const QKeyEvent&)> handler_;
};

}  // namespace tavelo
