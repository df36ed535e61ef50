// SPDX-License-Identifier: GPL-3.0-or-later
// Copies TEXT as a Qt program does and quits after MILLISECONDS, handing the clipboard to the
// desktop's clipboard manager on its way out where there is one:  qt_copy TEXT MILLISECONDS
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: qt_copy TEXT MILLISECONDS\n");
        return 2;
    }
    QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[1]));
    QTimer::singleShot(std::atoi(argv[2]), &app, &QCoreApplication::quit);
    return app.exec();
}
