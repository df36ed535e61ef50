#include <malloc.h>

#include <QApplication>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/posix/SystemLog.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11HotKey.h"
#include "platform/x11/X11WindowHints.h"
#include "platform/xdg/XdgAutostart.h"

namespace {

constexpr std::int64_t maxItems = 50;
constexpr std::uint32_t hotKeyCode = tavelo::platform::kKeyCodeV;
constexpr std::uint32_t hotKeyModifiers =
    tavelo::platform::kControlModifier | tavelo::platform::kCommandModifier;

}  // namespace

int main(int argc, char** argv) {
    using namespace tavelo;
    // The clipboard, the hot key and the paste work through X; under Wayland, through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Tavelo");
    platform::SystemLog log;
    platform::QtMainLoop mainLoop;

    std::shared_ptr<AppDelegate> appDelegate;
    auto instance = SingleInstance::claim(
        [&] {
            if (appDelegate && appDelegate->panel() != nullptr) {
                mainLoop.post([&] { appDelegate->togglePanel(); });
            }
        },
        log);
    if (!instance) {
        return 0;  // the running Tavelo toggles its panel
    }

    platform::FileDefaultsStore defaults(platform::FileDefaultsStore::userFile(), log);
    auto clipboard = platform::X11Clipboard::create(log);
    std::shared_ptr<platform::X11Connection> desktop = platform::X11Connection::open();
    if (!clipboard || !desktop) {
        return 1;
    }
    platform::X11FocusReturn focusReturn(desktop);
    platform::X11KeySynthesizer keySynthesizer(desktop);
    auto hotKey = platform::X11HotKey::create(log);
    platform::X11WindowSystem windowSystem(desktop);
    platform::XdgAutostart loginItem(platform::XdgAutostart::userEntryFile(),
                                     QCoreApplication::applicationFilePath().toStdString());

    appDelegate = std::make_shared<AppDelegate>(
        Services{
            .clipboard = *clipboard,
            .defaults = defaults,
            .mainLoop = mainLoop,
            .log = log,
            .loginItem = loginItem,
            .hotKey = hotKey.get(),
            .focusReturn = focusReturn,
            .keySynthesizer = keySynthesizer,
            .windowSystem = &windowSystem,
        },
        ProgramValues{maxItems, {hotKeyCode, hotKeyModifiers}, TAVELO_VERSION});
    QTimer::singleShot(0, appDelegate.get(), [&] {
        appDelegate->applicationDidFinishLaunching();
        // Start-up leaves freed heap behind (replies, images); give it back to the system.
        malloc_trim(0);
    });
    app.exec();
    return 0;
}
