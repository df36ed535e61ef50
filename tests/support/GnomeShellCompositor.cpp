// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/GnomeShellCompositor.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/WaylandSession.h"

namespace tavelo::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives an empty string for a file that is missing, unreadable or empty, so callers that poll take
// "not written yet" and "nothing in it" the same way.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

GnomeShellCompositor::GnomeShellCompositor(WaylandSession& session, SessionPlace& place,
                                           bool withExtension)
    : HeadlessCompositor(session, place), withExtension_(withExtension) {}

// The order matters: the base class's stop() drops process_, and stopByShellPid() does nothing
// without it. The first step also reads the pid file, so the runtime folder must still be there.
void GnomeShellCompositor::stop() {
    stopByShellPid();
    HeadlessCompositor::stop();
}

// The home is the one launchShell() gives the shell, so settings written by a client land where
// the shell reads them; XDG_CONFIG_HOME is set along with it because it takes precedence over
// HOME/.config. The display and its authority file are empty until launchShell() has found them.
void GnomeShellCompositor::addEnvironment(std::map<std::string, std::string>& environment) const {
    environment["DISPLAY"] = xDisplay_;
    environment["XAUTHORITY"] = xAuthority_;
    environment["XDG_CURRENT_DESKTOP"] = "GNOME";
    environment["HOME"] = (place_.folder / "home").string();
    environment["XDG_CONFIG_HOME"] = (place_.folder / "home" / ".config").string();
}

// The exit status is not looked at: an empty clipboard, an xclip that fails and one cut off after
// three seconds without output all give an empty string.
std::string GnomeShellCompositor::paste() {
    return run({"timeout", "3", "xclip", "-o", "-selection", "clipboard"}, session_.environment())
        .output;
}

void GnomeShellCompositor::start(const Answers& answers) {
    // Now and then GNOME 43 on a busy machine never finishes starting, or never answers a
    // client, on its Wayland socket or through its Xwayland: such a session is of no use to any
    // test, and a new one takes its place.
    constexpr int kMostStarts = 3;
    // Only a shell that does not answer, does not report its start, or has an unresponsive
    // Xwayland leads to another round. An exception from launchShell() or one of the steps below
    // leaves start() at once.
    for (int start = 1;; ++start) {
        launchShell();
        // The limit applies to each of the two checks below in turn, so one round can wait for
        // twice as long.
        const std::chrono::seconds limit = start == 1 ? kColdStart : std::chrono::seconds(20);
        if (answers(limit) && shellStarted(limit)) {
            // The tests' extension types their keys (and gives the seat a keyboard, which a
            // headless GNOME lacks otherwise); the overview GNOME opens at start goes first.
            waitForInputMethod();
            // This comes before closeOverview(), whose Escape key is typed through this extension.
            enableServingExtension(TEST_SHELL_EXTENSION, "org.tavelo.TestShell");
            closeOverview();
            if (withExtension_) {
                enableServingExtension(TAVELO_SHELL_EXTENSION, "org.tavelo.Tavelo.Shell");
                return;
            }
            if (xwaylandAnswers()) {
                return;
            }
        }
        // Checked before restart(), which drops the process and with it the log that the message
        // quotes.
        if (start == kMostStarts) {
            throw std::runtime_error("GNOME Shell does not start or answer: " + log());
        }
        restart();
    }
}

void GnomeShellCompositor::restart() {
    // Stopping comes first because it finds the shell through the pid file in the folder removed
    // next.
    stop();
    // Left in place, the old bus and pid files would be taken by launchShell() for those of the
    // new shell.
    fs::remove_all(place_.runtime);
    fs::create_directories(place_.runtime);
    ::chmod(place_.runtime.c_str(), 0700);
    // launchShell() looks for a display only while xDisplay_ is empty, so an old value would
    // survive into the new session.
    place_.busAddress.clear();
    xDisplay_.clear();
    xAuthority_.clear();
}

bool GnomeShellCompositor::shellStarted(std::chrono::seconds limit) {
    return eventually([&] { return log().find("GNOME Shell started") != std::string::npos; },
                      limit);
}

void GnomeShellCompositor::waitForInputMethod() {
    // The shell's id is the parent to look for: an ibus-daemon of the developer's own desktop or
    // of another session must not count.
    const std::string shell = firstLine(place_.runtime / "pid");
    const auto ibusRuns = [&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string status = readFile(entry.path() / "status");
            // The name must open the file, and the parent's id is matched with the tab before and
            // the line break after it: for shell 412, a parent 4123 does not match.
            if (status.rfind("Name:\tibus-daemon\n", 0) == 0 &&
                status.find("\nPPid:\t" + shell + "\n") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    if (!eventually(ibusRuns, 20s)) {
        throw std::runtime_error("GNOME Shell started no ibus-daemon: " + log());
    }
}

// Adds to the list instead of replacing it, so extensions turned on earlier stay on. The uuid is
// not looked for first: a second call with the same one lists it twice.
void GnomeShellCompositor::enableExtension(const std::string& uuid) {
    std::string enabled =
        run({"gsettings", "get", "org.gnome.shell", "enabled-extensions"}, session_.environment())
            .output;
    const auto close = enabled.rfind(']');
    // gsettings prints an empty list as "@as []", which cannot be extended by cutting at the
    // bracket, so a new list is written. Otherwise "['a@x']" is cut before its last bracket and
    // becomes "['a@x', 'b@y']".
    if (close == std::string::npos || enabled.find("[]") != std::string::npos) {
        enabled = "['" + uuid + "']";
    } else {
        enabled = enabled.substr(0, close) + ", '" + uuid + "']";
    }
    if (run({"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled},
            session_.environment())
            .status != 0) {
        throw std::runtime_error("cannot enable the extension " + uuid);
    }
}

void GnomeShellCompositor::enableServingExtension(const fs::path& folder,
                                                  const std::string& busName) {
    // The folder's name serves as the uuid, as GNOME Shell requires of an installed extension;
    // launchShell() copies it under that same name.
    enableExtension(folder.filename());
    const bool serving = eventually(
        [&] {
            // The setting only asks for the extension; the owned bus name shows that its code has
            // run.
            return session_
                       .callOnBus("org.freedesktop.DBus",
                                  {"/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:" + busName})
                       .output.find("true") != std::string::npos;
        },
        20s);
    if (!serving) {
        throw std::runtime_error("the extension " + folder.filename().string() +
                                 " did not start: " + log());
    }
}

void GnomeShellCompositor::closeOverview() {
    const auto overviewShown = [&] {
        // Anything but a clear "false" counts as shown, so a call that fails while the shell is
        // busy keeps the wait going.
        return run({"dbus-send", "--session", "--print-reply=literal", "--dest=org.gnome.Shell",
                    "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                    "string:org.gnome.Shell", "string:OverviewActive"},
                   session_.environment())
                   .output.find("false") == std::string::npos;
    };
    const bool closed = eventually(
        [&] {
            // Pressed again each round, since a key that arrives too early may be lost.
            session_.keys({"Escape"});
            return eventually([&] { return !overviewShown(); }, 1s);
        },
        20s);
    if (!closed) {
        throw std::runtime_error("GNOME Shell's overview stays open");
    }
}

// Whether the shell's Xwayland answers an X client within a while (a cold first start takes
// seconds).
bool GnomeShellCompositor::xwaylandAnswers() {
    return eventually(
        [&] {
            return run({"xdotool", "getdisplaygeometry"}, session_.environment(), std::nullopt, 5s)
                       .status == 0;
        },
        20s);
}

// The shell starts with only the variables listed after "env -i", so nothing of the caller's
// display or bus reaches it. The inner sh writes its own process id before exec, which keeps that
// id: the pid file therefore names gnome-shell itself.
void GnomeShellCompositor::launchShell() {
    // The shell finds the extensions a user installed when it starts; they run once enabled.
    const fs::path extensions =
        place_.folder / "home" / ".local" / "share" / "gnome-shell" / "extensions";
    // Overwriting is needed for a second start: restart() empties the runtime folder but leaves
    // the home with its copies.
    for (const fs::path extension : {TEST_SHELL_EXTENSION, TAVELO_SHELL_EXTENSION}) {
        fs::create_directories(extensions / extension.filename());
        fs::copy(extension, extensions / extension.filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Its own session bus, where the shell's interfaces and the settings service live; the
    // shell wants logind on the system bus, which the session bus stands in for.
    launch({"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (place_.folder / "home").string(),
            "XDG_RUNTIME_DIR=" + place_.runtime.string(), "LANG=C.UTF-8", "dbus-run-session", "--",
            "sh", "-c",
            "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus\"; "
            "export DBUS_SYSTEM_BUS_ADDRESS=\"$DBUS_SESSION_BUS_ADDRESS\"; "
            "echo $$ > \"$XDG_RUNTIME_DIR/pid\"; "
            "exec gnome-shell --headless --wayland --virtual-monitor 1280x720 --wayland-display "
            "wayland-gs"},
           (place_.runtime / "wayland-gs").string());
    // The shell names its Xwayland's display in lock files that carry its process id.
    const bool up = eventually(
        [&] {
            // The files and the socket appear one after another, so they are read afresh each
            // round until all are there.
            place_.busAddress = firstLine(place_.runtime / "bus");
            const std::string pid = firstLine(place_.runtime / "pid");
            if (place_.busAddress.empty() || pid.empty() || !fs::exists(place_.socket)) {
                return false;
            }
            for (int display = 0; display < 64 && xDisplay_.empty(); ++display) {
                std::string owner = firstLine("/tmp/.X" + std::to_string(display) + "-lock");
                // The id in a lock file is padded with blanks: "      1234" becomes "1234". A
                // missing file gives an empty owner, which cannot equal the pid, known here not to
                // be empty.
                owner.erase(0, owner.find_first_not_of(' '));
                if (owner == pid) {
                    xDisplay_ = ":" + std::to_string(display);
                }
            }
            // The authority file's name ends differently each time, so it is found by its
            // beginning.
            for (const auto& entry : fs::directory_iterator(place_.runtime)) {
                if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
                    xAuthority_ = entry.path().string();
                }
            }
            return !xDisplay_.empty() && !xAuthority_.empty();
        },
        kColdStart);
    if (!up) {
        throw std::runtime_error("GNOME Shell did not come up: " + log());
    }
}

// Each end of a connected Unix socket has its own line in ss, naming its own inode and its peer's.
// If the process's line has local 5001 and peer 5002, and Xwayland's has local 5002, the two are
// connected. Both sets are collected first because the lines come in no useful order.
bool GnomeShellCompositor::connectedToXServer(pid_t pid) const {
    // Each line: kind, state, queues, local address and inode, peer address and inode, users.
    std::set<std::string> peersOfPid;
    std::set<std::string> xServerEnds;
    std::istringstream lines(run({"ss", "-xpn"}).output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, state, received, sent, local, localInode, peer, peerInode, users;
        fields >> kind >> state >> received >> sent >> local >> localInode >> peer >> peerInode >>
            users;
        // The comma ends the number, so that process 12 is not found in "pid=123,".
        if (users.find("pid=" + std::to_string(pid) + ",") != std::string::npos) {
            peersOfPid.insert(peerInode);
        }
        if (users.find("((\"Xwayland\"") != std::string::npos) {
            xServerEnds.insert(localInode);
        }
    }
    return std::any_of(peersOfPid.begin(), peersOfPid.end(),
                       [&](const std::string& inode) { return xServerEnds.count(inode) != 0; });
}

bool GnomeShellCompositor::sharingIndicatorShown() const {
    const auto reply = session_.callOnBus(
        "org.tavelo.TestShell", {"/org/tavelo/TestShell", "org.tavelo.TestShell.Indicators"});
    // A failed call must not pass for "no indicator", which a test may be expecting.
    if (reply.status != 0) {
        throw std::runtime_error("the shell does not tell its indicators");
    }
    return reply.output.find("true") != std::string::npos;
}

std::pair<std::string, std::string> GnomeShellCompositor::focusedWindow() const {
    const auto reply = session_.callOnBus(
        "org.tavelo.TestShell", {"/org/tavelo/TestShell", "org.tavelo.TestShell.FocusedWindow"});
    // dbus-send prints each string of the reply on a line of its own: string "…"
    std::vector<std::string> strings;
    std::istringstream lines(reply.output);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find("string \"");
        if (start != std::string::npos && line.ends_with('"')) {
            // Eight characters open the string and one quote closes it: for three blanks and
            // string "Foo", start is 3 and the size 15, so three characters are taken from
            // position 11.
            strings.push_back(line.substr(start + 8, line.size() - start - 9));
        }
    }
    // A failed call, or a title with a line break, whose pieces do not fit the pattern, gives a
    // pair of empty strings.
    if (strings.size() != 2) {
        return {};
    }
    return {strings[0], strings[1]};
}

}  // namespace tavelo::test
