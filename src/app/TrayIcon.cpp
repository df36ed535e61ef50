#include "app/TrayIcon.h"

#include <QDirIterator>
#include <QImageReader>
#include <QPixmap>

namespace tavelo {

QIcon clipboardIcon() {
    // The application's icon, the one the desktop shows in its launcher, drawn at build time.
    QIcon icon;
    for (QDirIterator drawn(QStringLiteral(":/icons")); drawn.hasNext();) {
        QImageReader reader(drawn.next(), "png");
        // Else the reader loads every image plugin there is to ask whether it reads PNG too.
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

}  // namespace tavelo
