// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "support/HeadlessCompositor.h"

namespace tavelo::test {

// GNOME Shell, headless, with its Xwayland and its own session bus, where its settings live
// too; IBus running as the shell starts it, the tests' extension enabled (it types their keys
// and reads the shell's indicators), its start-up overview closed; Tavelo's extension enabled
// unless `withoutExtension`. It tells no client which window has the keyboard.
class GnomeShellCompositor : public HeadlessCompositor {
public:
    GnomeShellCompositor(WaylandSession& session, SessionPlace& place, bool withExtension);

    void start(const Answers& answers) override;
    void stop() override;
    void addEnvironment(std::map<std::string, std::string>& environment) const override;
    bool focused(const std::string&) override { return false; }
    // Through Xwayland, which GNOME keeps in step with the Wayland clipboard: without
    // data-control wl-paste reads through a surface that takes the keyboard for a moment, and a
    // key sent meanwhile (the paste under test) would land there.
    std::string paste() override;

    // Turns on one more of the installed extensions, as the user's extension settings do.
    void enableExtension(const std::string& uuid);
    // Whether process `pid` holds a connection to the shell's X server (Xwayland): one of its
    // sockets whose other end is Xwayland's, as ss tells.
    bool connectedToXServer(pid_t pid) const;
    // Whether the shell shows its screen-sharing or its screen-recording indicator.
    bool sharingIndicatorShown() const;
    // The focused window's app id (its X11 class for an X11 window) and title.
    std::pair<std::string, std::string> focusedWindow() const;

private:
    // One start: the shell up, its bus and Xwayland known.
    void launchShell();
    // Stops a start that is of no use, for another.
    void restart();
    bool shellStarted(std::chrono::seconds limit);
    // GNOME Shell starts IBus, as in every GNOME session where it is installed (Debian's
    // gnome-shell recommends it): key events then pass through it.
    void waitForInputMethod();
    void closeOverview();
    // Turns on an extension installed in the session's home, and waits for the service it puts
    // on the session bus.
    void enableServingExtension(const std::filesystem::path& folder, const std::string& busName);
    bool xwaylandAnswers();

    bool withExtension_;
    std::string xDisplay_;
    std::string xAuthority_;
};

}  // namespace tavelo::test
