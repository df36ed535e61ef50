// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayIcon.h"

#include <QDirIterator>
#include <QPixmap>
#include <QResource>
#include <cmath>

namespace tavelo {

QIcon clipboardIcon() {
    // The application's icon, the one the desktop shows in its launcher, drawn at build time
    // into the raw pixels of square premultiplied ARGB32 images.
    QIcon icon;
    for (QDirIterator drawn(QStringLiteral(":/icons")); drawn.hasNext();) {
        const QResource pixels(drawn.next());
        const int size = static_cast<int>(std::lround(std::sqrt(pixels.size() / 4)));
        const QImage image(pixels.data(), size, size, size * 4,
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace tavelo
