// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/NullServices.h"
#include "platform/PlatformServices.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/gnome/GnomeDesktop.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtScreens.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/X11Desktop.h"

namespace tavelo {

// The services of the Linux session this process runs in. The one place where the desktop's
// backend is chosen; everything else sees only the interfaces.
class LinuxServices : public platform::PlatformServices {
public:
    // What the session offers, looked at before Qt starts: a Wayland compositor that
    // lets a clipboard manager in is used directly, GNOME in its own way, anything else through
    // X (XWayland included).
    struct Session {
        std::unique_ptr<platform::WaylandConnection> wayland;
        bool gnome = false;
        // False where there is no desktop session to run in: no compositor and no X server
        // can be reached (a text console, ssh without forwarding), or a compositor that lets
        // no program watch the clipboard and no X server to run through instead.
        bool reachable = true;
        bool compositorWithoutClipboardAccess = false;
        std::string note;  // for the log, once there is one
    };
    // Also names Qt's platform plugin for the session, unless the user did.
    static Session chooseSession();
    // What a start says, in one line, where there is no session to run in.
    static std::string noSessionLine(const Session& session);
    // None when no desktop session can be reached (its reason is logged). Clipboard texts longer
    // than `maxTextBytes` are not fetched. The defaults are the user's file, as read ahead.
    static std::unique_ptr<LinuxServices> start(
        platform::Log& log, std::size_t maxTextBytes, Session session,
        std::optional<platform::FileDefaultsStore::ReadAhead> defaultsReadAhead);

    platform::Clipboard& clipboard() override { return desktop_->clipboard(); }
    platform::DefaultsStore& defaults() override { return *defaults_; }
    platform::MainLoop& mainLoop() override { return mainLoop_; }
    platform::Log& log() override { return log_; }
    platform::LoginItem& loginItem() override { return *loginItem_; }
    platform::HotKey& hotKey() override { return desktop_->hotKey(); }
    platform::FocusReturn& focusReturn() override { return desktop_->focusReturn(); }
    platform::KeySynthesizer& keySynthesizer() override { return desktop_->keySynthesizer(); }
    platform::WindowSystem& windowSystem() override { return desktop_->windowSystem(); }
    platform::StatusMenu& statusMenu() override { return desktop_->statusMenu(); }
    platform::Screens& screens() override { return screens_; }

private:
    explicit LinuxServices(platform::Log& log) : log_(log) {}

    platform::Log& log_;
    platform::QtMainLoop mainLoop_;
    platform::QtScreens screens_;
    std::unique_ptr<platform::DefaultsStore> defaults_;
    std::unique_ptr<platform::LoginItem> loginItem_;
    std::unique_ptr<platform::DesktopServices> desktop_;  // the session's: X11, Wayland or GNOME
};

}  // namespace tavelo
