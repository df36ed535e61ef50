// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyPanel.h"

#include <QContextMenuEvent>

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace tavelo {

// The content must already have its final size: the window is fixed to it once, and a later resize
// of the content is not followed.
KeyPanel::KeyPanel(QWidget* content, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      content_(content),
      translucent_(translucent) {
    setWindowTitle(QString());
    // Without this attribute Qt sends the window no input method events, and composed text would
    // not arrive.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->setParent(this);
    setFixedSize(content->size());
}

bool KeyPanel::event(QEvent* event) {
    // A deactivation that comes when the panel is already hidden is not reported.
    if (event->type() == QEvent::WindowDeactivate && isVisible() && handlers_.deactivated) {
        handlers_.deactivated();
    }
    return QWidget::event(event);
}

void KeyPanel::closeEvent(QCloseEvent* event) {
    event->ignore();  // closing only hides: the panel lives as long as the program
    if (handlers_.closeRequested) {
        handlers_.closeRequested();
    }
}

void KeyPanel::contextMenuEvent(QContextMenuEvent* event) {
    if (handlers_.menuRequested) {
        // Only a mouse request carries a place; for the others the owner has to choose one.
        handlers_.menuRequested(event->reason() == QContextMenuEvent::Mouse
                                    ? std::optional(event->globalPos())
                                    : std::nullopt);
    }
}

void KeyPanel::mousePressEvent(QMouseEvent* event) {
    // A press that no row took is on the background, which moves the panel.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
    }
}

void KeyPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    if (translucent_) {
        background.setAlphaF(0.9f);
        // Source mode replaces the pixels instead of blending, so the alpha stays 0.9; blended
        // over a pixel already at 0.9 it would become 0.99.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.fillRect(rect(), background);
}

QVariant KeyPanel::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Answered here whatever the content would say, since the window is what takes the composed
    // text.
    if (query == Qt::ImEnabled) {
        return true;
    }
    const QVariant answer = content_->inputMethodQuery(query);
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        // The content answers in its own coordinates, but the input method asked the window: with
        // the content at (0, 20), a cursor at (10, 5) is reported at (10, 25).
        return answer.toRect().translated(content_->mapTo(this, QPoint()));
    }
    return answer;
}

void KeyPanel::keyPressEvent(QKeyEvent* event) {
    if (handlers_.keyPressed && handlers_.keyPressed(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KeyPanel::inputMethodEvent(QInputMethodEvent* event) {
    // One event can both commit a syllable and begin the next, so the commit is handed over first.
    // The composition is reported even when empty, which tells the owner that the previous one has
    // ended.
    if (!event->commitString().isEmpty() && handlers_.textComposed) {
        handlers_.textComposed(event->commitString());
    }
    if (handlers_.composing) {
        handlers_.composing(event->preeditString(), event->attributes());
    }
    event->accept();
}

}  // namespace tavelo
