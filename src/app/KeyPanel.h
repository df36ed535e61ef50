// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QInputMethodEvent>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavelo {

// The floating panel's window: a tool window above ordinary ones, with a title bar holding only
// the close button, dragged by its background, hidden (never destroyed) when closed. It reports
// what happens to it; its owner decides what that means.
class KeyPanel : public QWidget {
public:
    struct Handlers {
        std::function<void()> deactivated;
        std::function<void()> closeRequested;
        // From an input method: text it has committed, and what it is composing now.
        std::function<void(const QString&)> textComposed;
        std::function<void(const QString&, const QList<QInputMethodEvent::Attribute>&)> composing;
        // A key that reached the window itself: one an input method handed back to it (IBus's
        // Hangul engine hands back every key it does not use), or one nothing took on its way.
        // True when it was taken.
        std::function<bool(const QKeyEvent&)> keyPressed;
        // A right click, at its place; or the keyboard's request, where Qt turns the
        // menu key into one (none).
        std::function<void(std::optional<QPoint>)> menuRequested;
    };

    KeyPanel(QWidget* content, bool translucent);
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // The window has the keyboard, so the input method asks it; its content, which draws the
    // query, answers.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* content_;
    Handlers handlers_;
    bool translucent_;
};

}  // namespace tavelo
