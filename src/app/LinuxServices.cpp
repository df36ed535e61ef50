// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinuxServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

#include "platform/file/FileDefaultsStore.h"
#include "platform/file/WriteBehindDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/xdg/XdgAutostart.h"
#include "popup/PanelController.h"
#include "wording/Texts.h"

namespace tavelo {

// Tries the routes in order: a usable Wayland compositor, then GNOME on Wayland, then X. It has to
// run before the QGuiApplication is made, because Qt reads QT_QPA_PLATFORM at that point.
LinuxServices::Session LinuxServices::chooseSession() {
    Session session;
    const bool onWayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    auto compositor = onWayland ? platform::WaylandConnection::open() : nullptr;
    // Noted now, since the pointer may be moved away below and could no longer tell whether a
    // compositor had answered.
    const bool compositorReached = compositor != nullptr;
    // A compositor that is not usable stays in the local pointer, so its connection ends with this
    // function.
    if (compositor && platform::WaylandDesktop::usable(*compositor)) {
        session.wayland = std::move(compositor);
    }
    // GNOME in an X11 session has no WAYLAND_DISPLAY and takes the X route.
    session.gnome = !session.wayland && onWayland && platform::GnomeDesktop::isGnomeSession();
    session.compositorWithoutClipboardAccess =
        compositorReached && !session.wayland && !session.gnome;
    if (!session.wayland && !session.gnome && onWayland) {
        session.note =
            "This Wayland compositor lets no program watch the clipboard (no data-control, as on "
            "GNOME): Tavelo runs through XWayland, where the hot key works only while an X11 "
            "window has the focus and picks are pasted only into X11 windows; bind 'tavelo "
            "--toggle' to a shortcut of the desktop to open the panel";
    }
    // Qt ends the process where its platform cannot start; the X server is tried
    // here first so that a start without a session says why and exits.
    session.reachable = session.wayland || session.gnome || platform::X11Connection::open();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // The X route names xcb outright even under Wayland, so that Qt goes through XWayland too
        // and does not pick the compositor by itself.
        qputenv("QT_QPA_PLATFORM", session.wayland || session.gnome ? "wayland" : "xcb");
    }
    return session;
}

std::string LinuxServices::noSessionLine(const Session& session) {
    // The values are shown as they are, but for characters a terminal would act on.
    const auto shown = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, as it does in chooseSession.
        if (value == nullptr || *value == '\0') {
            return wording::unsetVariable(QString::fromUtf8(name)).toStdString();
        }
        std::string text = std::string(name) + "=«";
        for (const char* c = value; *c != '\0'; ++c) {
            // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below the
            // space, and every accented letter would turn into question marks. As 195 it passes,
            // while an escape (27) becomes '?'.
            text += static_cast<unsigned char>(*c) < ' ' || *c == '\x7f' ? '?' : *c;
        }
        return text + "»";
    };
    // Where the compositor did answer, only DISPLAY is named, as the X server is the part that
    // could not be reached; otherwise both variables are shown.
    const QString line = session.compositorWithoutClipboardAccess
                             ? wording::noClipboardAccess(QString::fromStdString(shown("DISPLAY")))
                             : wording::noDesktopSession(QString::fromStdString(
                                   shown("WAYLAND_DISPLAY") + ", " + shown("DISPLAY")));
    return "tavelo: " + line.toStdString() + "\n";
}

// Needs the Qt application object to exist already, as the GNOME branch asks it for the program's
// path. It takes the session over, and the Wayland connection opened by chooseSession is handed on
// to the desktop rather than opened again.
std::unique_ptr<LinuxServices> LinuxServices::start(
    platform::Log& log, std::size_t maxTextBytes, Session session,
    std::optional<platform::FileDefaultsStore::ReadAhead> defaultsReadAhead) {
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<LinuxServices> services(new LinuxServices(log));
    if (!session.note.empty()) {
        log.write(session.note);
    }
    // Each branch fills this in whether or not its desktop opened; it is read only when there is
    // none.
    std::string whyNot;
    if (session.wayland) {
        services->desktop_ = platform::WaylandDesktop::open(
            std::move(session.wayland), log, maxTextBytes, QGuiApplication::desktopFileName(),
            wording::showHistory());
        whyNot = "Cannot watch the compositor's clipboard; Tavelo cannot run in this session";
    } else if (session.gnome) {
        services->desktop_ = platform::GnomeDesktop::open(
            log, maxTextBytes, QCoreApplication::applicationFilePath().toStdString(),
            {.title = wording::extensionOfferTitle(),
             .body = wording::extensionOfferBody(),
             .bodyNextLogin = wording::extensionOfferBodyNextLogin(),
             .enable = wording::extensionOfferEnable(),
             .decline = wording::extensionOfferDecline()});
        whyNot =
            "GNOME runs without Xwayland here, whose clipboard Tavelo watches; Tavelo cannot run "
            "in this session";
    } else {
        services->desktop_ = platform::X11Desktop::open(log, maxTextBytes);
        whyNot = "Cannot reach the X server; Tavelo cannot run in this session";
    }
    // Finding the session reachable earlier does not guarantee a desktop, since each open can
    // still fail. Leaving here comes before the defaults and the login item are made, so
    // defaults() and loginItem() can rely on their pointers in any object that is returned.
    if (!services->desktop_) {
        log.write(whyNot);
        return nullptr;
    }
    services->defaults_ = std::make_unique<platform::WriteBehindDefaults>(
        platform::FileDefaultsStore::forUser(log, std::move(defaultsReadAhead)),
        std::vector<std::string_view>{popup::PanelController::kPanelOriginKey});
    services->loginItem_ = platform::XdgAutostart::forUser();
    return services;
}

}  // namespace tavelo
