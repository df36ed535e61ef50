#include <QApplication>

#include "history/ClipboardStore.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/posix/SystemLog.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/x11/X11Clipboard.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tavelo::platform::SystemLog log;
    tavelo::platform::QtMainLoop mainLoop;
    tavelo::platform::FileDefaultsStore defaults(tavelo::platform::FileDefaultsStore::userFile(), log);
    auto clipboard = tavelo::platform::X11Clipboard::create(log);
    if (!clipboard) {
        return 1;
    }
    auto store = tavelo::ClipboardStore::create(*clipboard, defaults, mainLoop, 50);
    return app.exec();
}
