// SPDX-License-Identifier: GPL-3.0-or-later
// The floor: what any Qt tray program costs here. A tray icon, a hidden 290 × 350 tool window,
// and a 0.5 s timer that reads the clipboard's change state. It records nothing.
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGray);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    QWidget window(nullptr, Qt::Tool);
    window.resize(290, 350);
    window.winId();
    quint64 changes = 0;
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&] { ++changes; });
    quint64 seen = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] { seen = changes; });
    timer.start(500);
    return app.exec();
}
