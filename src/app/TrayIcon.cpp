#include "app/TrayIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tavelo {
namespace {

QPixmap drawClipboard(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 24.0;
    const qreal stroke = std::max(1.0, 1.6 * unit);

    // The board.
    const QRectF board(4 * unit, 3.5 * unit, 16 * unit, 19 * unit);
    QPainterPath boardPath;
    boardPath.addRoundedRect(board, 2.2 * unit, 2.2 * unit);
    painter.fillPath(boardPath, QColor(0x5a, 0x5f, 0x66));
    painter.setPen(QPen(QColor(0x1e, 0x21, 0x24), stroke));
    painter.drawPath(boardPath);

    // The sheet with three lines of text.
    const QRectF sheet(6.5 * unit, 6.5 * unit, 11 * unit, 14 * unit);
    painter.fillRect(sheet, QColor(0xf4, 0xf5, 0xf7));
    painter.setPen(QPen(QColor(0x7a, 0x80, 0x88), std::max(1.0, 1.2 * unit)));
    for (int line = 0; line < 3; ++line) {
        const qreal y = (10 + line * 3.2) * unit;
        painter.drawLine(QPointF(8.5 * unit, y), QPointF((line == 2 ? 12.5 : 15.5) * unit, y));
    }

    // The clip on top.
    const QRectF clip(8.5 * unit, 1.5 * unit, 7 * unit, 4 * unit);
    QPainterPath clipPath;
    clipPath.addRoundedRect(clip, 1.2 * unit, 1.2 * unit);
    painter.fillPath(clipPath, QColor(0xd8, 0xdb, 0xe0));
    painter.setPen(QPen(QColor(0x1e, 0x21, 0x24), stroke));
    painter.drawPath(clipPath);
    return pixmap;
}

}  // namespace

QIcon clipboardIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(drawClipboard(size));
    }
    return icon;
}

}  // namespace tavelo
