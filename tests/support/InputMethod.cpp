// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/InputMethod.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/x11/X11Connection.h"

namespace tavelo::test {
namespace {

// Fcitx 5's list of engines: the keyboard layout, then the Chinese ones.
constexpr const char* kFcitxProfile = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[Groups/0/Items/2]
Name=shuangpin
Layout=

[GroupOrder]
0=Default
)";

}  // namespace

InputMethod::InputMethod(Framework framework, std::map<std::string, std::string> session,
                         Start start)
    : framework_(framework),
      environment_(std::move(session)),
      home_(start == Start::Here ? makeTemporaryDirectory() : environment_.at("HOME")),
      ownHome_(start == Start::Here) {
    environment_["HOME"] = home_;
    environment_["XDG_CONFIG_HOME"] = home_ + "/.config";
    environment_["XDG_DATA_HOME"] = home_ + "/.local/share";
    environment_["XDG_CACHE_HOME"] = home_ + "/.cache";
    environment_["GSETTINGS_BACKEND"] = "memory";
    environment_["LANG"] = "C.UTF-8";
    // The engines written in Python run on Debian's Python, as on a user's system.
    const char* path = std::getenv("PATH");
    environment_["PATH"] =
        std::string("/usr/bin:/bin") + (path != nullptr ? ":" + std::string(path) : "");

    const auto ibusAnswers = [&] { return run({"ibus", "list-engine"}, environment_).status == 0; };
    if (framework_ == Framework::IBus && start == Start::ByCompositor) {
        // GNOME Shell's own daemon, found by the address it wrote in its home.
        const bool written = eventually(
            [&] {
                std::error_code error;
                for (const auto& file :
                     std::filesystem::directory_iterator(home_ + "/.config/ibus/bus", error)) {
                    ibusAddressFile_ = file.path();
                }
                return !ibusAddressFile_.empty();
            },
            kColdStart);
        environment_["IBUS_ADDRESS_FILE"] = ibusAddressFile_;
        if (!written || !eventually(ibusAnswers)) {
            throw std::runtime_error("the compositor's IBus does not answer");
        }
        return;
    }
    if (framework_ == Framework::IBus) {
        // Where the daemon writes its address, and its clients read it.
        ibusAddressFile_ = home_ + "/ibus-address";
        environment_["IBUS_ADDRESS_FILE"] = ibusAddressFile_;
        // The daemon ends when the process that started it does: the test keeps it.
        daemon_ =
            std::make_unique<Process>(std::vector<std::string>{"ibus-daemon", "--xim", "--replace",
                                                               "--panel=/usr/libexec/ibus-ui-gtk3"},
                                      environment_);
        if (!eventually(ibusAnswers, kColdStart)) {
            throw std::runtime_error("IBus did not come up: " + daemon_->errors());
        }
        return;
    }
    std::filesystem::create_directories(home_ + "/.config/fcitx5");
    writeFile(home_ + "/.config/fcitx5/profile", kFcitxProfile);
    if (start == Start::Here) {
        daemon_ = std::make_unique<Process>(std::vector<std::string>{"fcitx5", "--replace"},
                                            environment_);
    }
    // Up once it has its name on the bus, asked of the bus (a call to it would have the bus
    // start one more).
    const bool up = eventually(
        [&] {
            return run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:org.fcitx.Fcitx5"},
                       environment_)
                       .output.find("boolean true") != std::string::npos;
        },
        kColdStart);
    if (!up) {
        throw std::runtime_error("Fcitx 5 did not come up" +
                                 (daemon_ ? ": " + daemon_->errors() : std::string()));
    }
    if (start == Start::ByCompositor) {
        // Started before its engines were written down: they are set as its settings tool sets
        // them, on the bus.
        const auto set = run(
            {"/usr/bin/python3", "-c",
             "from gi.repository import Gio, GLib\n"
             "Gio.bus_get_sync(Gio.BusType.SESSION).call_sync('org.fcitx.Fcitx5', '/controller', "
             "'org.fcitx.Fcitx.Controller1', 'SetInputMethodGroupInfo', GLib.Variant('(ssa(ss))', "
             "('Default', 'us', [('keyboard-us', ''), ('pinyin', '')])), None, 0, -1, None)\n"},
            environment_);
        if (set.status != 0) {
            throw std::runtime_error("Fcitx 5 did not take its engines");
        }
    }
}

bool InputMethod::choose(const std::string& engine) {
    // Fcitx 5 switches the window's input on, then to the engine.
    const std::vector<std::string> set =
        framework_ == Framework::IBus
            ? std::vector<std::string>{"ibus", "engine", engine}
            : std::vector<std::string>{"sh", "-c",
                                       "fcitx5-remote -o && fcitx5-remote -s " + engine};
    const std::vector<std::string> ask = framework_ == Framework::IBus
                                             ? std::vector<std::string>{"ibus", "engine"}
                                             : std::vector<std::string>{"fcitx5-remote", "-n"};
    run(set, environment_);
    return run(ask, environment_).output == engine + "\n";
}

InputMethod::~InputMethod() {
    daemon_.reset();
    if (ownHome_) {
        std::filesystem::remove_all(home_);
    }
}

std::map<std::string, std::string> InputMethod::clientEnvironment() const {
    if (framework_ == Framework::IBus) {
        return {{"QT_IM_MODULE", "ibus"},
                {"GTK_IM_MODULE", "ibus"},
                {"XMODIFIERS", "@im=ibus"},
                {"IBUS_ADDRESS_FILE", ibusAddressFile_}};
    }
    return {{"QT_IM_MODULE", "fcitx"}, {"GTK_IM_MODULE", "fcitx"}, {"XMODIFIERS", "@im=fcitx"}};
}

std::optional<InputMethod::Rect> InputMethod::candidateWindow() const {
    auto x = platform::X11Connection::open(environment_.at("DISPLAY").c_str());
    const std::string wantedClass = framework_ == Framework::IBus ? "ibus-ui-gtk3" : "fcitx";
    platform::XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x->get(), xcb_query_tree(x->get(), x->root()), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        platform::XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x->get(), xcb_get_window_attributes(x->get(), window),
                                            nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        platform::XcbReply<xcb_get_property_reply_t> windowClass(xcb_get_property_reply(
            x->get(),
            xcb_get_property(x->get(), 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
        // WM_CLASS is the instance's name and the class's, each ended by a NUL.
        if (!windowClass ||
            std::string(static_cast<const char*>(xcb_get_property_value(windowClass.get())),
                        xcb_get_property_value_length(windowClass.get()))
                    .substr(0, wantedClass.size() + 1) != wantedClass + '\0') {
            continue;
        }
        platform::XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x->get(), xcb_get_geometry(x->get(), window), nullptr));
        // Each framework keeps small windows of its own mapped besides (a tray icon, a leader).
        if (geometry && geometry->width > 40 && geometry->height > 20) {
            return Rect{geometry->x, geometry->y, geometry->width, geometry->height};
        }
    }
    return std::nullopt;
}

}  // namespace tavelo::test
