// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WaylandSession.h"

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

#include "support/GnomeShellCompositor.h"
#include "support/KWinCompositor.h"
#include "support/Mounts.h"
#include "support/WlrootsCompositor.h"

namespace tavelo::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a headless desktop session in a temporary folder: a key agent, one compositor chosen by
// kind and, except on GNOME, a D-Bus session bus, whose address is known before the compositor
// starts. Clients find all this through environment(), which reads the shared place_ and lets the
// compositor add variables of its own. Questions about focus, pasting and logs go to the running
// compositor, and those that only GNOME Shell can answer go through shell(), which throws for the
// other kinds. The destructor ends clients, compositor and bus before it deletes the folder.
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
    : compositor_(compositor), place_{makeTemporaryDirectory(), {}, {}, {}} {
    place_.runtime = place_.folder / "runtime";
    // Returning here leaves running_ null, so callers must ask installed() before they use a
    // method that needs the compositor, environment() included.
    if (compositor == Compositor::Labwc && !fs::exists("/usr/bin/labwc")) {
        installed_ = false;
        return;
    }
    // The XDG rules want a runtime folder that its user alone can enter, so the mode is set
    // explicitly rather than left to the umask.
    fs::create_directories(place_.runtime);
    ::chmod(place_.runtime.c_str(), 0700);
    fs::create_directories(place_.folder / "home");
    keyAgent_ = startKeyAgent();
    switch (compositor) {
        case Compositor::KWin:
            // Only keySenders is moved out of the options: heldServices is still needed for the
            // bus below.
            running_ = std::make_unique<KWinCompositor>(
                *this, place_, std::move(options.keySenders), options.inputMethod);
            break;
        case Compositor::Sway:
            running_ = std::make_unique<SwayCompositor>(*this, place_);
            break;
        case Compositor::Labwc:
            running_ = std::make_unique<LabwcCompositor>(*this, place_);
            break;
        case Compositor::Gnome:
        case Compositor::GnomeWithoutExtension:
            running_ = std::make_unique<GnomeShellCompositor>(*this, place_,
                                                              compositor == Compositor::Gnome);
            break;
    }
    // GNOME Shell brings its own bus.
    if (!gnome()) {
        startSessionBus(options.heldServices);
    }
    // running_ must be set before this, because the callback runs wayland-info with environment(),
    // which asks running_ for its variables. The bus comes first too, so that its address is
    // already in that environment.
    running_->start([this](std::chrono::seconds limit) { return compositorAnswers(limit); });
}

void WaylandSession::startSessionBus(const std::vector<std::string>& held) {
    // The clients' session bus, of this user, so that they all may use it. A held service is
    // found first in a folder of ours, where it waits for its gate before it runs the installed
    // program.
    const fs::path services = place_.folder / "services";
    fs::create_directories(services);
    for (const auto& name : held) {
        std::string program;
        std::istringstream installed(readFile("/usr/share/dbus-1/services/" + name + ".service"));
        for (std::string line; std::getline(installed, line);) {
            // "Exec=" is five characters, so "Exec=/usr/bin/foo --bar" gives "/usr/bin/foo --bar".
            // If several lines match, the last one counts.
            if (line.rfind("Exec=", 0) == 0) {
                program = line.substr(5);
            }
        }
        const std::string gate = (services / name).string();
        // For a service org.example.A, a start request creates services/org.example.A.asked, then
        // the shell looks every 0.1 s for org.example.A.go. The exec puts the real program in the
        // shell's place, so the process the bus started becomes the service itself.
        writeFile(services / (name + ".service"),
                  "[D-BUS Service]\nName=" + name + "\nExec=/bin/sh -c \"touch " + gate +
                      ".asked; until [ -e " + gate + ".go ]; do sleep 0.1; done; exec " + program +
                      "\"\n");
    }
    // The include keeps the installed services and the usual session policy, so a service that is
    // not held starts as it would on a desktop.
    writeFile(place_.folder / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n  <servicedir>" +
                  services.string() +
                  "</servicedir>\n  <include>/usr/share/dbus-1/session.conf</include>\n"
                  "</busconfig>\n");
    // With --nofork the daemon stays our direct child, so resetting sessionBus_ ends the bus
    // itself and not just a launcher.
    sessionBus_ = std::make_unique<Process>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + (place_.folder / "bus.conf").string(), "--nofork",
        "--print-address"});
    // The address is complete only once its newline is there; reading sooner could cut it short.
    eventually([&] { return sessionBus_->output().find('\n') != std::string::npos; });
    place_.busAddress = sessionBus_->output().substr(0, sessionBus_->output().find('\n'));
}

// The .go file stays, so a service first asked for after this call passes its gate at once. False
// means the bus had not yet run the gate's shell.
bool WaylandSession::release(const std::string& service) {
    const fs::path gate = place_.folder / "services" / service;
    writeFile(gate.string() + ".go", "");
    return fs::exists(gate.string() + ".asked");
}

bool WaylandSession::compositorAnswers(std::chrono::seconds limit) {
    // A first start after a boot reads every library from disk: seconds, not the usual tenths.
    return eventually(
        [&] {
            // The limit of 2 s for one attempt keeps a client stuck on a silent compositor from
            // using up the whole wait. Each attempt overwrites globals_, so offers() searches the
            // list of the last one.
            const auto info = run({"wayland-info"}, environment(), std::nullopt, 2s);
            globals_ = info.output;
            return info.status == 0;
        },
        limit);
}

WaylandSession::~WaylandSession() {
    if (installed_) {
        // The wl-copy clients are connected to the compositor, so they end before it does.
        copies_.clear();
        running_->stop();
        sessionBus_.reset();
    }
    keyAgent_.reset();
    // Mounts go before the folder: remove_all would otherwise descend into them.
    unmountWithin(place_.folder);
    std::error_code ignored;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    fs::remove_all(place_.folder, ignored);
}

std::map<std::string, std::string> WaylandSession::environment() const {
    std::map<std::string, std::string> environment{{"WAYLAND_DISPLAY", place_.socket},
                                                   {"DBUS_SESSION_BUS_ADDRESS", place_.busAddress},
                                                   {"QT_QPA_PLATFORM", "wayland"},
                                                   {"LANG", "C.UTF-8"},
                                                   {"DISPLAY", ""}};
    // Runs last, so that the compositor can replace a default above, such as the empty DISPLAY.
    running_->addEnvironment(environment);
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
    // In the foreground wl-copy remains our child, and copies_ can end it with the session.
    // Nothing here waits until it owns the clipboard, so a caller that reads at once may still see
    // the old content.
    std::vector<std::string> argv{"wl-copy", "--foreground"};
    if (!type.empty()) {
        argv.insert(argv.end(), {"--type", type});
    }
    argv.push_back(text);
    copies_.push_back(std::make_unique<Process>(argv, environment()));
}

CommandResult WaylandSession::callOnBus(const std::string& service,
                                        std::vector<std::string> call) const {
    // The prefix goes in front, since dbus-send wants its options before the object path.
    // --print-reply also makes it wait for the answer.
    call.insert(call.begin(), {"dbus-send", "--session", "--print-reply", "--dest=" + service});
    return run(call, environment());
}

bool WaylandSession::offers(const std::string& interface) const {
    // wayland-info prints interface names in single quotes; with them, "xdg_wm" does not match
    // 'xdg_wm_base'.
    return globals_.find("'" + interface + "'") != std::string::npos;
}

bool WaylandSession::sendsKeys() const {
    return running_->sendsKeys();
}

std::string WaylandSession::paste() {
    return running_->paste();
}

bool WaylandSession::focused(const std::string& appId) {
    return running_->focused(appId);
}

std::string WaylandSession::compositorLog() const {
    return running_->log();
}

GnomeShellCompositor& WaylandSession::shell() const {
    if (!gnome()) {
        throw std::logic_error("only GNOME Shell does this");
    }
    // The cast holds because the constructor makes a GnomeShellCompositor for exactly the two
    // kinds that gnome() accepts.
    return static_cast<GnomeShellCompositor&>(*running_);
}

void WaylandSession::enableExtension(const std::string& uuid) {
    shell().enableExtension(uuid);
}

bool WaylandSession::connectedToXServer(pid_t pid) const {
    return shell().connectedToXServer(pid);
}

bool WaylandSession::sharingIndicatorShown() const {
    return shell().sharingIndicatorShown();
}

std::pair<std::string, std::string> WaylandSession::focusedWindow() const {
    return shell().focusedWindow();
}

}  // namespace tavelo::test
