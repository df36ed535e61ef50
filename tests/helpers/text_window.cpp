// SPDX-License-Identifier: GPL-3.0-or-later
// A plain text window, the application in front when a test pastes:
//   text_window OUTPUT_FILE [FOCUS_FILE]
// writes its whole content to OUTPUT_FILE after every change, and appends "in MS" or "out MS"
// (the monotonic clock, in milliseconds) to FOCUS_FILE when it gains or loses the keyboard.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <chrono>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit editor;
    editor.setWindowTitle("text-window");
    editor.resize(400, 200);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        QSaveFile file(output);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(editor.toPlainText().toUtf8());
            file.commit();
        }
    });
    if (argc > 2) {
        const QString focusLog = QString::fromLocal8Bit(argv[2]);
        QObject::connect(&app, &QGuiApplication::applicationStateChanged, [focusLog](auto state) {
            const auto now = std::chrono::duration<double, std::milli>(
                std::chrono::steady_clock::now().time_since_epoch());
            QFile file(focusLog);
            if (file.open(QIODevice::Append)) {
                file.write(QByteArray(state == Qt::ApplicationActive ? "in " : "out ") +
                           QByteArray::number(now.count(), 'f', 3) + "\n");
            }
        });
    }
    editor.show();
    editor.activateWindow();
    return app.exec();
}
