// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WlrootsCompositor.h"

#include <stdexcept>

#include "support/WaylandSession.h"

namespace tavelo::test {
namespace fs = std::filesystem;

// Runs sway or labwc without a screen: start() gets the command from the subclass, launches it,
// waits until a client is answered, calls started() and only then adds the virtual keyboard. That
// order matters, as the keyboard client needs a live compositor and an environment that, on sway,
// holds the IPC socket started() finds. Each focus question goes to a command-line tool whose exit
// status is the answer.
void WlrootsCompositor::start(const Answers& answers) {
    const auto compositor = command();
    // env -i drops what the test inherited, such as its own display or bus address; pixman renders
    // in software, without a GPU.
    std::vector<std::string> argv{"env",
                                  "-i",
                                  "PATH=/usr/bin:/bin",
                                  "HOME=" + (place_.folder / "home").string(),
                                  "XDG_RUNTIME_DIR=" + place_.runtime.string(),
                                  "WLR_BACKENDS=headless",
                                  "WLR_LIBINPUT_NO_DEVICES=1",
                                  "WLR_RENDERER=pixman",
                                  "LANG=C.UTF-8"};
    argv.insert(argv.end(), compositor.begin(), compositor.end());
    launch(argv, (place_.runtime / socketName()).string());
    if (!answers(kColdStart)) {
        throw std::runtime_error("the compositor did not come up: " + log());
    }
    started();
    // wtype counts in milliseconds: it sleeps 600 s, and its virtual keyboard exists meanwhile.
    keyboard_ = std::make_unique<Process>(std::vector<std::string>{"wtype", "-s", "600000"},
                                          session_.environment());
}

void WlrootsCompositor::stop() {
    // The keyboard is a client of the compositor, so it goes first.
    keyboard_.reset();
    HeadlessCompositor::stop();
}

std::vector<std::string> SwayCompositor::command() {
    const fs::path config = place_.folder / "sway.conf";
    writeFile(config,
              "output HEADLESS-1 resolution 1280x720\n"
              "xwayland disable\n"
              "for_window [app_id=\"org.tavelo.Tavelo\"] floating enable, move position center\n");
    return {"sway", "-c", config.string()};
}

void SwayCompositor::started() {
    for (const auto& entry : fs::directory_iterator(place_.runtime)) {
        // sway puts its user and process ids into the socket's name, so only the prefix is known
        // beforehand.
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) {
            ipcSocket_ = entry.path().string();
        }
    }
}

void SwayCompositor::addEnvironment(std::map<std::string, std::string>& environment) const {
    environment["SWAYSOCK"] = ipcSocket_;
}

bool SwayCompositor::focused(const std::string& appId) {
    // nop does nothing; swaymsg fails when no window meets both criteria.
    return run({"swaymsg", "-s", ipcSocket_, "[app_id=\"" + appId + "\" con_id=__focused__] nop"},
               session_.environment())
               .status == 0;
}

std::vector<std::string> LabwcCompositor::command() {
    // Its own configuration folder: the default menu and panel settings, nothing of the user's.
    const fs::path config = place_.folder / "labwc";
    fs::create_directories(config);
    writeFile(config / "rc.xml", "<?xml version=\"1.0\"?>\n<labwc_config/>\n");
    return {"labwc", "--config-dir", config.string()};
}

bool LabwcCompositor::focused(const std::string& appId) {
    return run({"wlrctl", "toplevel", "find", "app_id:" + appId, "state:active"},
               session_.environment())
               .status == 0;
}

}  // namespace tavelo::test
