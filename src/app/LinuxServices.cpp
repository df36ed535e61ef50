#include "app/LinuxServices.h"

#include <QCoreApplication>

namespace tavelo {

void LinuxServices::chooseToolkitPlatform() {
    // The clipboard, the hot key and the paste work through X; under Wayland, through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

std::unique_ptr<LinuxServices> LinuxServices::start(platform::Log& log, std::size_t maxTextBytes) {
    std::unique_ptr<LinuxServices> services(new LinuxServices(log));
    services->x11_ = platform::X11Desktop::open(log, maxTextBytes);
    if (!services->x11_) {
        log.write("Cannot reach the X server; Tavelo cannot run in this session");
        return nullptr;
    }
    if (const auto file = platform::FileDefaultsStore::userFile()) {
        services->defaults_ = std::make_unique<platform::FileDefaultsStore>(*file, log);
    } else {
        log.write("There is no home folder: the history is kept until Tavelo quits, not saved");
        services->defaults_ = std::make_unique<platform::MemoryDefaultsStore>();
    }
    if (const auto entry = platform::XdgAutostart::userEntryFile()) {
        services->loginItem_ = std::make_unique<platform::XdgAutostart>(
            *entry, QCoreApplication::applicationFilePath().toStdString());
    } else {
        services->loginItem_ =
            std::make_unique<platform::NoLoginItem>("There is no home folder for the entry");
    }
    return services;
}

}  // namespace tavelo
