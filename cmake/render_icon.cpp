// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: draws the application's icon at the sizes a tray asks for, so the program itself
// needs no SVG renderer, nor any image decoder: each size is written as the raw pixels of a
// premultiplied ARGB32 image of this machine's byte order, row after row.
//   render_icon ICON.svg FOLDER SIZE...   writes FOLDER/SIZE.argb for each size
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: render_icon ICON.svg FOLDER SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
    if (!drawing.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing.render(&painter);
        painter.end();
        QFile file(QString::fromLocal8Bit(argv[2]) + '/' + QString::number(size) + ".argb");
        const auto pixels = reinterpret_cast<const char*>(image.constBits());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(pixels, image.sizeInBytes()) != image.sizeInBytes()) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
