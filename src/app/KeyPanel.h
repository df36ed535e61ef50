#pragma once

#include <QWidget>
#include <functional>

namespace tavelo {

// The floating panel: a tool window above ordinary ones, with a title bar holding only the
// close button, dragged by its background, hidden (never destroyed) when closed. It reports what
// happens to it; the delegate decides what that means.
class KeyPanel : public QWidget {
public:
    struct Handlers {
        std::function<void()> focusLost;
        std::function<void()> closeRequested;
        std::function<void()> movedWhileVisible;
        std::function<void(const QString&)> textComposed;  // from an input method
        std::function<void()> onScreen;  // first drawn after being shown: mapped and viewable
    };

    KeyPanel(QWidget* content, bool translucent);
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool drawnSinceShown_ = false;
    Handlers handlers_;
    bool translucent_;
};

}  // namespace tavelo
