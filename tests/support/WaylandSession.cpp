#include "support/WaylandSession.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tavelo::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The ordinary user sway and labwc run as, made once.
constexpr char kCompositorUser[] = "tavelo-wayland";

const passwd& compositorUser() {
    if (::getpwnam(kCompositorUser) == nullptr) {
        run({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
             kCompositorUser});
    }
    const passwd* user = ::getpwnam(kCompositorUser);
    if (user == nullptr) {
        throw std::runtime_error("cannot make the user the compositor runs as");
    }
    return *user;
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

const char* WaylandSession::name(Compositor compositor) {
    switch (compositor) {
        case Compositor::KWin:
            return "KWin";
        case Compositor::Sway:
            return "Sway";
        case Compositor::Gnome:
            return "Gnome";
        case Compositor::GnomeWithoutExtension:
            return "GnomeWithoutExtension";
        case Compositor::Labwc:
            break;
    }
    return "Labwc";
}

WaylandSession::WaylandSession(Compositor compositor, Options options)
    : compositor_(compositor), folder_(makeTemporaryDirectory()), runtime_(folder_ / "runtime") {
    if (compositor == Compositor::Labwc && !fs::exists("/usr/bin/labwc")) {
        installed_ = false;
        return;
    }
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    fs::create_directories(folder_ / "home");
    if (gnome()) {
        startUsableGnome();
        return;
    }
    startSessionBus(options.heldServices);
    if (compositor == Compositor::KWin) {
        startKWin(std::move(options.keySenders), options.inputMethod);
    } else if (compositor == Compositor::Sway) {
        startSway();
    } else {
        startLabwc();
    }
    if (!compositorAnswers(kColdStart)) {
        throw std::runtime_error("the compositor did not come up: " + compositorProcess_->errors());
    }
    if (compositor == Compositor::Sway) {
        for (const auto& entry : fs::directory_iterator(runtime_)) {
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) {
                swaySocket_ = entry.path().string();
            }
        }
    }
    if (compositor == Compositor::Sway || compositor == Compositor::Labwc) {
        // A headless wlroots seat has a keyboard only while a virtual one exists.
        keyboard_ = std::make_unique<Process>(std::vector<std::string>{"wtype", "-s", "600000"},
                                              environment());
    }
}

void WaylandSession::startSessionBus(const std::vector<std::string>& held) {
    // The clients' session bus, of this user, so that they all may use it. A held service is
    // found first in a folder of ours, where it waits for its gate before it runs the installed
    // program.
    const fs::path services = folder_ / "services";
    fs::create_directories(services);
    for (const auto& name : held) {
        std::string program;
        std::istringstream installed(readFile("/usr/share/dbus-1/services/" + name + ".service"));
        for (std::string line; std::getline(installed, line);) {
            if (line.rfind("Exec=", 0) == 0) {
                program = line.substr(5);
            }
        }
        const std::string gate = (services / name).string();
        writeFile(services / (name + ".service"),
                  "[D-BUS Service]\nName=" + name + "\nExec=/bin/sh -c \"touch " + gate +
                      ".asked; until [ -e " + gate + ".go ]; do sleep 0.1; done; exec " + program +
                      "\"\n");
    }
    writeFile(folder_ / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n  <servicedir>" +
                  services.string() +
                  "</servicedir>\n  <include>/usr/share/dbus-1/session.conf</include>\n"
                  "</busconfig>\n");
    sessionBus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + (folder_ / "bus.conf").string(),
                                 "--nofork", "--print-address"});
    eventually([&] { return sessionBus_->output().find('\n') != std::string::npos; });
    busAddress_ = sessionBus_->output().substr(0, sessionBus_->output().find('\n'));
}

bool WaylandSession::release(const std::string& service) {
    const fs::path gate = folder_ / "services" / service;
    writeFile(gate.string() + ".go", "");
    return fs::exists(gate.string() + ".asked");
}

void WaylandSession::startUsableGnome() {
    // Now and then GNOME 43 on a busy machine never answers a client, on its Wayland socket or
    // through its Xwayland: such a session is of no use to any test, and a new one takes its
    // place.
    constexpr int kMostStarts = 3;
    for (int start = 1;; ++start) {
        startGnome();
        if (compositorAnswers(start == 1 ? kColdStart : std::chrono::seconds(20))) {
            // The tests' extension types their keys (and gives the seat a keyboard, which a
            // headless GNOME lacks otherwise); the overview GNOME opens at start goes first.
            waitForShellStarted();
            waitForInputMethod();
            enableServingExtension(TEST_SHELL_EXTENSION, "org.tavelo.TestShell");
            closeOverview();
            if (compositor_ == Compositor::Gnome) {
                enableServingExtension(TAVELO_SHELL_EXTENSION, "org.tavelo.Tavelo.Shell");
                return;
            }
            if (xwaylandAnswers()) {
                return;
            }
        }
        if (start == kMostStarts) {
            throw std::runtime_error("GNOME Shell does not answer: " +
                                     compositorProcess_->errors());
        }
        keyboard_.reset();
        stopCompositor();
        fs::remove_all(runtime_);
        fs::create_directories(runtime_);
        ::chmod(runtime_.c_str(), 0700);
        busAddress_.clear();
        xDisplay_.clear();
        xAuthority_.clear();
    }
}

bool WaylandSession::compositorAnswers(std::chrono::seconds limit) {
    // A first start after a boot reads every library from disk: seconds, not the usual tenths.
    return eventually(
        [&] {
            const auto info = run({"wayland-info"}, environment(), std::nullopt, 2s);
            globals_ = info.output;
            return info.status == 0;
        },
        limit);
}

void WaylandSession::waitForShellStarted() {
    const bool started = eventually(
        [&] {
            return compositorProcess_->errors().find("GNOME Shell started") != std::string::npos;
        },
        kColdStart);
    if (!started) {
        throw std::runtime_error("GNOME Shell did not finish starting: " +
                                 compositorProcess_->errors());
    }
}

void WaylandSession::waitForInputMethod() {
    const std::string shell = firstLine(runtime_ / "pid");
    const auto ibusRuns = [&] {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string status = readFile(entry.path() / "status");
            if (status.rfind("Name:\tibus-daemon\n", 0) == 0 &&
                status.find("\nPPid:\t" + shell + "\n") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    if (!eventually(ibusRuns, 20s)) {
        throw std::runtime_error("GNOME Shell started no ibus-daemon: " +
                                 compositorProcess_->errors());
    }
}

void WaylandSession::enableExtension(const std::string& uuid) {
    std::string enabled =
        run({"gsettings", "get", "org.gnome.shell", "enabled-extensions"}, environment()).output;
    const auto close = enabled.rfind(']');
    if (close == std::string::npos || enabled.find("[]") != std::string::npos) {
        enabled = "['" + uuid + "']";
    } else {
        enabled = enabled.substr(0, close) + ", '" + uuid + "']";
    }
    if (run({"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled}, environment())
            .status != 0) {
        throw std::runtime_error("cannot enable the extension " + uuid);
    }
}

void WaylandSession::enableServingExtension(const fs::path& folder, const std::string& busName) {
    enableExtension(folder.filename());
    const bool serving = eventually(
        [&] {
            return callOnBus("org.freedesktop.DBus",
                             {"/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              "string:" + busName})
                       .output.find("true") != std::string::npos;
        },
        20s);
    if (!serving) {
        throw std::runtime_error("the extension " + folder.filename().string() +
                                 " did not start: " + compositorProcess_->errors());
    }
}

void WaylandSession::closeOverview() {
    const auto overviewShown = [&] {
        return run({"dbus-send", "--session", "--print-reply=literal", "--dest=org.gnome.Shell",
                    "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                    "string:org.gnome.Shell", "string:OverviewActive"},
                   environment())
                   .output.find("false") == std::string::npos;
    };
    const bool closed = eventually(
        [&] {
            keys({"Escape"});
            return eventually([&] { return !overviewShown(); }, 1s);
        },
        20s);
    if (!closed) {
        throw std::runtime_error("GNOME Shell's overview stays open");
    }
}

// Whether the shell's Xwayland answers an X client within a while (a cold first start takes
// seconds).
bool WaylandSession::xwaylandAnswers() {
    return eventually(
        [&] {
            return run({"xdotool", "getdisplaygeometry"}, environment(), std::nullopt, 5s).status ==
                   0;
        },
        20s);
}

void WaylandSession::startKWin(std::vector<std::string> keySenders,
                               const std::string& inputMethod) {
    // A plain copy drops the file capability that the installed binary carries.
    fs::create_directories(folder_ / "bin");
    fs::copy_file("/usr/bin/kwin_wayland", folder_ / "bin" / "kwin_wayland");
    const fs::path applications = folder_ / "home" / ".local" / "share" / "applications";
    fs::create_directories(applications);
    // wayland-info too, so that what it lists (offers()) is what the granted clients see.
    keySenders.push_back("/usr/bin/wayland-info");
    for (std::size_t i = 0; i < keySenders.size(); ++i) {
        writeFile(applications / ("key-sender-" + std::to_string(i) + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Key sender\nExec=" + keySenders[i] +
                      "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    }
    // What Plasma's start tells the bus, for the services it starts (the desktop portal, which
    // KWin asks for at once, and its back-end): the desktop, its home and display. Plasma's list
    // of its portal back-ends comes with its workspace, which the tests do not install.
    const fs::path portals = folder_ / "home" / ".config" / "xdg-desktop-portal";
    fs::create_directories(portals);
    writeFile(portals / "portals.conf", "[preferred]\ndefault=kde\n");
    if (!inputMethod.empty()) {
        writeFile(folder_ / "home" / ".config" / "kwinrc",
                  "[Wayland]\nInputMethod=" + inputMethod + "\n");
    }
    callOnBus("org.freedesktop.DBus",
              {"/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
               "dict:string:string:XDG_CURRENT_DESKTOP,KDE,HOME," + (folder_ / "home").string() +
                   ",XDG_RUNTIME_DIR," + runtime_.string() + ",WAYLAND_DISPLAY," +
                   (runtime_ / "wayland-test").string() + ",QT_QPA_PLATFORM,wayland"});
    compositorProcess_ = std::make_unique<Process>(std::vector<std::string>{
        "env", "-i", "PATH=" + (folder_ / "bin").string() + ":/usr/bin:/bin",
        "HOME=" + (folder_ / "home").string(), "XDG_RUNTIME_DIR=" + runtime_.string(),
        "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "KWIN_COMPOSE=Q", "LANG=C.UTF-8", "sh", "-c",
        "echo $$ > \"$XDG_RUNTIME_DIR/pid\"; exec kwin_wayland --virtual --socket wayland-test "
        "--width 1280 --height 720"});
    socket_ = (runtime_ / "wayland-test").string();
}

void WaylandSession::startSway() {
    const fs::path config = folder_ / "sway.conf";
    writeFile(config,
              "output HEADLESS-1 resolution 1280x720\n"
              "xwayland disable\n"
              "for_window [app_id=\"org.tavelo.Tavelo\"] floating enable, move position center\n");
    startAsOrdinaryUser({"sway", "-c", config.string()}, "wayland-1");
}

void WaylandSession::startLabwc() {
    // Its own configuration folder: the default menu and panel settings, nothing of the user's.
    const fs::path config = folder_ / "labwc";
    fs::create_directories(config);
    writeFile(config / "rc.xml", "<?xml version=\"1.0\"?>\n<labwc_config/>\n");
    startAsOrdinaryUser({"labwc", "--config-dir", config.string()}, "wayland-0");
}

void WaylandSession::startAsOrdinaryUser(std::vector<std::string> command,
                                         const std::string& socket) {
    std::vector<std::string> argv{"env",
                                  "-i",
                                  "PATH=/usr/bin:/bin",
                                  "HOME=" + (folder_ / "home").string(),
                                  "XDG_RUNTIME_DIR=" + runtime_.string(),
                                  "WLR_BACKENDS=headless",
                                  "WLR_LIBINPUT_NO_DEVICES=1",
                                  "WLR_RENDERER=pixman",
                                  "LANG=C.UTF-8"};
    argv.insert(argv.end(), command.begin(), command.end());
    if (::getuid() == 0) {
        const passwd& user = compositorUser();
        run({"chown", "-R", std::to_string(user.pw_uid) + ":" + std::to_string(user.pw_gid),
             folder_.string()});
        ::chmod(folder_.c_str(), 0755);
        argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user.pw_uid),
                                   "--regid=" + std::to_string(user.pw_gid), "--clear-groups"});
    }
    compositorProcess_ = std::make_unique<Process>(argv);
    socket_ = (runtime_ / socket).string();
}

void WaylandSession::startGnome() {
    // The shell finds the extensions a user installed when it starts; they run once enabled.
    const fs::path extensions =
        folder_ / "home" / ".local" / "share" / "gnome-shell" / "extensions";
    for (const fs::path extension : {TEST_SHELL_EXTENSION, TAVELO_SHELL_EXTENSION}) {
        fs::create_directories(extensions / extension.filename());
        fs::copy(extension, extensions / extension.filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Its own session bus, where the shell's interfaces and the settings service live; the
    // shell wants logind on the system bus, which the session bus stands in for.
    compositorProcess_ = std::make_unique<Process>(std::vector<std::string>{
        "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (folder_ / "home").string(),
        "XDG_RUNTIME_DIR=" + runtime_.string(), "LANG=C.UTF-8", "dbus-run-session", "--", "sh",
        "-c",
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus\"; "
        "export DBUS_SYSTEM_BUS_ADDRESS=\"$DBUS_SESSION_BUS_ADDRESS\"; "
        "echo $$ > \"$XDG_RUNTIME_DIR/pid\"; "
        "exec gnome-shell --headless --wayland --virtual-monitor 1280x720 --wayland-display "
        "wayland-gs"});
    socket_ = (runtime_ / "wayland-gs").string();
    // The shell names its Xwayland's display in lock files that carry its process id.
    const bool up = eventually(
        [&] {
            busAddress_ = firstLine(runtime_ / "bus");
            const std::string pid = firstLine(runtime_ / "pid");
            if (busAddress_.empty() || pid.empty() || !fs::exists(socket_)) {
                return false;
            }
            for (int display = 0; display < 64 && xDisplay_.empty(); ++display) {
                std::string owner = firstLine("/tmp/.X" + std::to_string(display) + "-lock");
                owner.erase(0, owner.find_first_not_of(' '));
                if (owner == pid) {
                    xDisplay_ = ":" + std::to_string(display);
                }
            }
            for (const auto& entry : fs::directory_iterator(runtime_)) {
                if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
                    xAuthority_ = entry.path().string();
                }
            }
            return !xDisplay_.empty() && !xAuthority_.empty();
        },
        kColdStart);
    if (!up) {
        throw std::runtime_error("GNOME Shell did not come up: " + compositorProcess_->errors());
    }
}

WaylandSession::~WaylandSession() {
    if (!installed_) {
        fs::remove_all(folder_);
        return;
    }
    keyboard_.reset();
    copies_.clear();
    stopCompositor();
    sessionBus_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void WaylandSession::stopCompositor() {
    if (compositor_ == Compositor::KWin || gnome()) {
        // The shell that started the compositor became the compositor.
        const std::string pid = firstLine(runtime_ / "pid");
        if (!pid.empty()) {
            ::kill(std::stoi(pid), SIGTERM);
        }
        // Its bus runner then ends the bus, and the bus what it started; cut short, they stay.
        compositorProcess_->wait(10s);
    }
    // What the compositor's session started and left (the accessibility bus a toolkit asked
    // for) is in the process group the compositor's process leads.
    ::kill(-compositorProcess_->pid(), SIGTERM);
    compositorProcess_.reset();
}

std::map<std::string, std::string> WaylandSession::environment() const {
    std::map<std::string, std::string> environment{{"WAYLAND_DISPLAY", socket_},
                                                   {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                                                   {"QT_QPA_PLATFORM", "wayland"},
                                                   {"LANG", "C.UTF-8"},
                                                   {"DISPLAY", xDisplay_}};
    if (compositor_ == Compositor::Sway) {
        environment["SWAYSOCK"] = swaySocket_;
    }
    if (gnome()) {
        environment["XAUTHORITY"] = xAuthority_;
        environment["XDG_CURRENT_DESKTOP"] = "GNOME";
        environment["HOME"] = (folder_ / "home").string();
        environment["XDG_CONFIG_HOME"] = (folder_ / "home" / ".config").string();
    }
    return environment;
}

void WaylandSession::keys(const std::vector<std::string>& combinations) {
    std::vector<std::string> argv{WAYLAND_KEYS_BINARY};
    argv.insert(argv.end(), combinations.begin(), combinations.end());
    Process sender(argv, environment());
    const auto status = sender.wait(10s);
    if (status != 0) {
        throw std::runtime_error("wayland_keys failed: " + sender.errors());
    }
}

void WaylandSession::copy(const std::string& text, const std::string& type) {
    std::vector<std::string> argv{"wl-copy", "--foreground"};
    if (!type.empty()) {
        argv.insert(argv.end(), {"--type", type});
    }
    argv.push_back(text);
    copies_.push_back(std::make_unique<Process>(argv, environment()));
}

CommandResult WaylandSession::callOnBus(const std::string& service,
                                        std::vector<std::string> call) const {
    call.insert(call.begin(), {"dbus-send", "--session", "--print-reply", "--dest=" + service});
    return run(call, environment());
}

bool WaylandSession::offers(const std::string& interface) const {
    return globals_.find("'" + interface + "'") != std::string::npos;
}

bool WaylandSession::sendsKeys() const {
    if (compositor_ != Compositor::KWin || offers("org_kde_kwin_fake_input")) {
        return true;
    }
#ifdef TAVELO_HAVE_LIBEI
    return callOnBus("org.kde.KWin", {"/org/kde/KWin/EIS/RemoteDesktop",
                                      "org.freedesktop.DBus.Introspectable.Introspect"})
               .output.find("org.kde.KWin.EIS.RemoteDesktop") != std::string::npos;
#else
    return false;
#endif
}

std::string WaylandSession::paste() {
    // Without data-control wl-paste reads through a surface that takes the keyboard for a moment,
    // and a key sent meanwhile (the paste under test) would land there: on GNOME read through
    // Xwayland, which GNOME keeps in step with the Wayland clipboard.
    if (gnome()) {
        return run({"timeout", "3", "xclip", "-o", "-selection", "clipboard"}, environment())
            .output;
    }
    return run({"timeout", "3", "wl-paste", "--no-newline"}, environment()).output;
}

bool WaylandSession::focused(const std::string& appId) {
    if (gnome()) {
        return false;
    }
    if (compositor_ == Compositor::KWin) {
        return activeWindowOfKWin() == appId;
    }
    if (compositor_ == Compositor::Labwc) {
        // Through the foreign-toplevel protocol that labwc offers any client.
        return run({"wlrctl", "toplevel", "find", "app_id:" + appId, "state:active"}, environment())
                   .status == 0;
    }
    return run({"swaymsg", "-s", swaySocket_, "[app_id=\"" + appId + "\" con_id=__focused__] nop"},
               environment())
               .status == 0;
}

std::string WaylandSession::compositorLog() const {
    return compositorProcess_->errors();
}

bool WaylandSession::connectedToXServer(pid_t pid) const {
    // Each line: kind, state, queues, local address and inode, peer address and inode, users.
    std::set<std::string> peersOfPid;
    std::set<std::string> xServerEnds;
    std::istringstream lines(run({"ss", "-xpn"}).output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, state, received, sent, local, localInode, peer, peerInode, users;
        fields >> kind >> state >> received >> sent >> local >> localInode >> peer >> peerInode >>
            users;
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

bool WaylandSession::sharingIndicatorShown() const {
    const auto reply = callOnBus("org.tavelo.TestShell",
                                 {"/org/tavelo/TestShell", "org.tavelo.TestShell.Indicators"});
    if (reply.status != 0) {
        throw std::runtime_error("the shell does not tell its indicators");
    }
    return reply.output.find("true") != std::string::npos;
}

// KWin tells through a script of its own, which prints to KWin's standard error.
std::string WaylandSession::activeWindowOfKWin() {
    const std::string tag = "active-window-" + std::to_string(++scripts_) + ":";
    const fs::path script = folder_ / (tag.substr(0, tag.size() - 1) + ".js");
    // KWin 6 calls it activeWindow, KWin 5 activeClient.
    writeFile(script,
              "const w = workspace.activeWindow !== undefined ? workspace.activeWindow : "
              "workspace.activeClient;\nprint(\"" +
                  tag + "\" + (w ? w.desktopFileName : \"\"));\n");
    const auto dbus = [&](std::vector<std::string> call) {
        return callOnBus("org.kde.KWin", std::move(call));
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
            const std::string errors = compositorProcess_->errors();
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
