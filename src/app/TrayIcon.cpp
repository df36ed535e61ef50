#include "app/TrayIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tavelo {
namespace {

void drawOutlined(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                  qreal stroke) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(QColor(0x1e, 0x21, 0x24), stroke));
    painter.drawPath(path);
}

QPixmap drawClipboard(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 24.0;
    const qreal stroke = std::max(1.0, 1.6 * unit);

    // The board.
    drawOutlined(painter, QRectF(4 * unit, 3.5 * unit, 16 * unit, 19 * unit), 2.2 * unit,
                 QColor(0x5a, 0x5f, 0x66), stroke);

    // The sheet with three lines of text.
    const QRectF sheet(6.5 * unit, 6.5 * unit, 11 * unit, 14 * unit);
    painter.fillRect(sheet, QColor(0xf4, 0xf5, 0xf7));
    painter.setPen(QPen(QColor(0x7a, 0x80, 0x88), std::max(1.0, 1.2 * unit)));
    for (int line = 0; line < 3; ++line) {
        const qreal y = (10 + line * 3.2) * unit;
        painter.drawLine(QPointF(8.5 * unit, y), QPointF((line == 2 ? 12.5 : 15.5) * unit, y));
    }

    // The clip on top.
    drawOutlined(painter, QRectF(8.5 * unit, 1.5 * unit, 7 * unit, 4 * unit), 1.2 * unit,
                 QColor(0xd8, 0xdb, 0xe0), stroke);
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
