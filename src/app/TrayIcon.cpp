#include "app/TrayIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tavelo {

QIcon clipboardIcon() {
    // The application's icon, the one the desktop shows in its launcher.
    QSvgRenderer drawing(QStringLiteral(":/icons/org.tavelo.Tavelo.svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tavelo
