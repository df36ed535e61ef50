// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/KWinCompositor.h"

#include <stdexcept>

#include "support/WaylandSession.h"

namespace tavelo::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

KWinCompositor::KWinCompositor(WaylandSession& session, SessionPlace& place,
                               std::vector<std::string> keySenders, std::string inputMethod)
    : HeadlessCompositor(session, place),
      keySenders_(std::move(keySenders)),
      inputMethod_(std::move(inputMethod)) {}

void KWinCompositor::start(const Answers& answers) {
    const fs::path home = place_.folder / "home";
    // A plain copy drops the file capability that the installed binary carries.
    fs::create_directories(place_.folder / "bin");
    fs::copy_file("/usr/bin/kwin_wayland", place_.folder / "bin" / "kwin_wayland");
    const fs::path applications = home / ".local" / "share" / "applications";
    fs::create_directories(applications);
    // wayland-info too, so that what it lists (offers()) is what the granted clients see.
    auto keySenders = keySenders_;
    keySenders.push_back("/usr/bin/wayland-info");
    for (std::size_t i = 0; i < keySenders.size(); ++i) {
        writeFile(applications / ("key-sender-" + std::to_string(i) + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Key sender\nExec=" + keySenders[i] +
                      "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    }
    // What Plasma's start tells the bus, for the services it starts (the desktop portal, which
    // KWin asks for at once, and its back-end): the desktop, its home and display. Plasma's list
    // of its portal back-ends comes with its workspace, which the tests do not install.
    const fs::path portals = home / ".config" / "xdg-desktop-portal";
    fs::create_directories(portals);
    writeFile(portals / "portals.conf", "[preferred]\ndefault=kde\n");
    if (!inputMethod_.empty()) {
        writeFile(home / ".config" / "kwinrc", "[Wayland]\nInputMethod=" + inputMethod_ + "\n");
    }
    const std::string socket = (place_.runtime / "wayland-test").string();
    session_.callOnBus(
        "org.freedesktop.DBus",
        {"/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
         "dict:string:string:XDG_CURRENT_DESKTOP,KDE,HOME," + home.string() + ",XDG_RUNTIME_DIR," +
             place_.runtime.string() + ",WAYLAND_DISPLAY," + socket + ",QT_QPA_PLATFORM,wayland"});
    launch({"env", "-i", "PATH=" + (place_.folder / "bin").string() + ":/usr/bin:/bin",
            "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + place_.runtime.string(),
            "DBUS_SESSION_BUS_ADDRESS=" + place_.busAddress, "KWIN_COMPOSE=Q", "LANG=C.UTF-8", "sh",
            "-c",
            "echo $$ > \"$XDG_RUNTIME_DIR/pid\"; exec kwin_wayland --virtual --socket wayland-test "
            "--width 1280 --height 720"},
           socket);
    if (!answers(kColdStart)) {
        throw std::runtime_error("the compositor did not come up: " + log());
    }
}

void KWinCompositor::stop() {
    stopByShellPid();
    HeadlessCompositor::stop();
}

bool KWinCompositor::focused(const std::string& appId) {
    return activeWindow() == appId;
}

bool KWinCompositor::sendsKeys() const {
    if (session_.offers("org_kde_kwin_fake_input")) {
        return true;
    }
#ifdef TAVELO_HAVE_LIBEI
    return session_
               .callOnBus("org.kde.KWin", {"/org/kde/KWin/EIS/RemoteDesktop",
                                           "org.freedesktop.DBus.Introspectable.Introspect"})
               .output.find("org.kde.KWin.EIS.RemoteDesktop") != std::string::npos;
#else
    return false;
#endif
}

// KWin tells through a script of its own, which prints to KWin's standard error.
std::string KWinCompositor::activeWindow() {
    const std::string tag = "active-window-" + std::to_string(++scripts_) + ":";
    const fs::path script = place_.folder / (tag.substr(0, tag.size() - 1) + ".js");
    // KWin 6 calls it activeWindow, KWin 5 activeClient.
    writeFile(script,
              "const w = workspace.activeWindow !== undefined ? workspace.activeWindow : "
              "workspace.activeClient;\nprint(\"" +
                  tag + "\" + (w ? w.desktopFileName : \"\"));\n");
    const auto dbus = [&](std::vector<std::string> call) {
        return session_.callOnBus("org.kde.KWin", std::move(call));
    };
    if (dbus({"/Scripting", "org.kde.kwin.Scripting.loadScript", "string:" + script.string(),
              "string:" + tag})
            .status != 0) {
        return "";
    }
    dbus({"/Scripting", "org.kde.kwin.Scripting.start"});
    std::string active;
    eventually(
        [&] {
            const std::string errors = log();
            const auto line = errors.rfind(tag);
            if (line == std::string::npos) {
                return false;
            }
            active = errors.substr(line + tag.size(), errors.find('\n', line) - line - tag.size());
            return true;
        },
        2s);
    dbus({"/Scripting", "org.kde.kwin.Scripting.unloadScript", "string:" + tag});
    // "js: " and surrounding spaces come with the print.
    active.erase(0, active.find_first_not_of(' '));
    return active;
}

}  // namespace tavelo::test
