// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/HeadlessCompositor.h"
#include "support/Process.h"

namespace tavelo::test {

class GnomeShellCompositor;

// A headless Wayland compositor of our own with its own session bus, stopped (by process id)
// when this object goes: one of the HeadlessCompositor kinds (KWinCompositor.h,
// WlrootsCompositor.h, GnomeShellCompositor.h), the session bus and the clients the tests start
// through it. Where this Debian suite lacks the compositor (labwc before 13) nothing is started.
class WaylandSession {
public:
    // Gnome: GNOME Shell with Tavelo's extension enabled, as Tavelo asks its users to run it;
    // GnomeWithoutExtension: the same shell without it.
    enum class Compositor { KWin, Sway, Gnome, GnomeWithoutExtension, Labwc };
    // For test names.
    static const char* name(Compositor compositor);
    struct Options {
        // Granted KWin's fake input by desktop entries, as an installed program is.
        std::vector<std::string> keySenders;
        // On KWin, the desktop entry of the input method it starts (what its Virtual Keyboard
        // settings choose).
        std::string inputMethod;
        // Services of the session bus (not on GNOME) that the bus starts on demand, as always,
        // but that come up only once released: a service slow to start.
        std::vector<std::string> heldServices;
    };
    explicit WaylandSession(Compositor compositor, Options options = {});
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    Compositor compositor() const { return compositor_; }
    bool gnome() const {
        return compositor_ == Compositor::Gnome || compositor_ == Compositor::GnomeWithoutExtension;
    }
    // False where this Debian suite has no such compositor: then there is no session.
    bool installed() const { return installed_; }
    // For clients: the compositor's socket by path, the session bus, the Wayland toolkits; on
    // GNOME also its Xwayland, and the home whose settings the shell reads.
    std::map<std::string, std::string> environment() const;

    // The home of the session's desktop services (the compositor's, and on KWin the portal's).
    std::filesystem::path home() const { return place_.folder / "home"; }
    // Lets a held service come up; true if the bus had been asked to start it meanwhile.
    bool release(const std::string& service);
    // Calls a method of `service` on the session bus with dbus-send (`call`: the object path,
    // the method and its arguments, in dbus-send's syntax) and returns its printed reply.
    CommandResult callOnBus(const std::string& service, std::vector<std::string> call) const;
    // Sends key combinations with the wayland_keys helper (its syntax).
    void keys(const std::vector<std::string>& combinations);
    // Puts `text` on the clipboard with wl-copy (`type` as its MIME type), which keeps serving
    // it until another source replaces it.
    void copy(const std::string& text, const std::string& type = "");
    // What the clipboard holds, read without taking the keyboard focus.
    std::string paste();
    // Whether the compositor offers this global interface to the clients it grants what it
    // grants the key senders.
    bool offers(const std::string& interface) const;
    // Whether programs can send key strokes here, Tavelo and the tests alike: on KWin, through
    // its fake input or, with libei in the build, its input emulation on the session bus.
    bool sendsKeys() const;
    // Whether a window with this app id is shown and has the keyboard focus (not on GNOME,
    // which tells no client).
    bool focused(const std::string& appId);
    // GNOME only: turns on one more of the installed extensions, as the user's extension
    // settings do.
    void enableExtension(const std::string& uuid);
    // GNOME only: whether process `pid` holds a connection to the shell's X server (Xwayland):
    // one of its sockets whose other end is Xwayland's, as ss tells.
    bool connectedToXServer(pid_t pid) const;
    // What the compositor wrote to its standard error so far (GNOME Shell's log).
    std::string compositorLog() const;
    // The compositor's process (GNOME Shell's).
    pid_t compositorPid() const { return running_->pid(); }
    // GNOME only: whether the shell shows its screen-sharing or its screen-recording indicator.
    bool sharingIndicatorShown() const;
    // GNOME only: the focused window's app id (its X11 class for an X11 window) and title.
    std::pair<std::string, std::string> focusedWindow() const;

private:
    // Starts the session bus of KWin, sway and labwc, with `held` services slowed down.
    void startSessionBus(const std::vector<std::string>& held);
    bool compositorAnswers(std::chrono::seconds limit);
    // The shell, on GNOME; throws elsewhere.
    GnomeShellCompositor& shell() const;

    Compositor compositor_;
    bool installed_ = true;
    SessionPlace place_;
    std::string globals_;  // what wayland-info listed once the compositor answered
    std::unique_ptr<Process> sessionBus_;
    std::unique_ptr<Process> keyAgent_;
    std::unique_ptr<HeadlessCompositor> running_;
    std::vector<std::unique_ptr<Process>> copies_;
};

}  // namespace tavelo::test
