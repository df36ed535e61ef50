#include "app/LinuxServices.h"

#include <QCoreApplication>

namespace tavelo {

void LinuxServices::chooseToolkitPlatform() {
    // The clipboard, the hot key and the paste work through X; under Wayland, through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::unique_ptr<LinuxServices> LinuxServices::start(platform::Log& log) {
    std::unique_ptr<LinuxServices> services(new LinuxServices(log));
    services->x11_ = platform::X11Desktop::open(log);
    if (!services->x11_) {
        log.write("Cannot reach the X server; Tavelo cannot run in this session");
        return nullptr;
    }
    services->defaults_ =
        std::make_unique<platform::FileDefaultsStore>(platform::FileDefaultsStore::userFile(), log);
    services->loginItem_ = std::make_unique<platform::XdgAutostart>(
        platform::XdgAutostart::userEntryFile(),
        QCoreApplication::applicationFilePath().toStdString());
    return services;
}

}  // namespace tavelo
