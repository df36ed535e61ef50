#include "app/LinuxServices.h"

#include <QCoreApplication>

namespace tavelo {

LinuxServices::Session LinuxServices::chooseSession() {
    Session session;
    session.wayland = platform::WaylandDesktop::connectIfUsable();
    const bool onWayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    session.gnome = !session.wayland && onWayland && platform::GnomeDesktop::isGnomeSession();
    if (!session.wayland && !session.gnome && onWayland) {
        session.note =
            "This Wayland compositor lets no program watch the clipboard (no data-control, as on "
            "GNOME): Tavelo runs through XWayland, where the hot key works only while an X11 "
            "window has the focus and picks are pasted only into X11 windows; bind 'tavelo "
            "--toggle' to a shortcut of the desktop to open the panel";
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", session.wayland || session.gnome ? "wayland" : "xcb");
    }
    return session;
}

std::unique_ptr<LinuxServices> LinuxServices::start(platform::Log& log, std::size_t maxTextBytes,
                                                    Session session) {
    std::unique_ptr<LinuxServices> services(new LinuxServices(log));
    if (!session.note.empty()) {
        log.write(session.note);
    }
    if (session.wayland) {
        services->wayland_ =
            platform::WaylandDesktop::open(std::move(session.wayland), log, maxTextBytes);
        if (!services->wayland_) {
            log.write("Cannot watch the compositor's clipboard; Tavelo cannot run in this session");
            return nullptr;
        }
        services->use(*services->wayland_);
    } else if (session.gnome) {
        services->gnome_ = platform::GnomeDesktop::open(
            log, maxTextBytes, QCoreApplication::applicationFilePath().toStdString());
        if (!services->gnome_) {
            log.write(
                "GNOME runs without Xwayland here, whose clipboard Tavelo watches; Tavelo "
                "cannot run in this session");
            return nullptr;
        }
        services->use(*services->gnome_);
    } else {
        services->x11_ = platform::X11Desktop::open(log, maxTextBytes);
        if (!services->x11_) {
            log.write("Cannot reach the X server; Tavelo cannot run in this session");
            return nullptr;
        }
        services->use(*services->x11_);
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
