// SPDX-License-Identifier: GPL-3.0-or-later
// Starts one of the tests' sessions for a program that is not a test (the benchmarks), so that
// both run the same desktops:
//
//     headless_session x11|kwin|sway|labwc|gnome|gnome-without-extension [--key-sender PROGRAM]...
//
// It prints what the session's clients need, a VARIABLE=value line each (an empty value: leave
// the variable unset), then "ready". It stops the session, and everything the session started,
// when its standard input ends or it is sent SIGTERM or SIGINT.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestHome.h"
#include "support/WaylandSession.h"
#include "support/XServer.h"

namespace {
using tavelo::test::WaylandSession;

int stopPipe[2] = {-1, -1};

void askToStop(int) {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

// Returns once the standard input ends or a stop signal comes.
void waitForStop() {
    pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    char buffer[256];
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            continue;  // EINTR: the handler has written to the pipe
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (watched[0].revents != 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            return;
        }
    }
}

void print(const std::map<std::string, std::string>& environment) {
    for (const auto& [name, value] : environment) {
        std::cout << name << '=' << value << '\n';
    }
    std::cout << "ready" << std::endl;
}

const std::map<std::string_view, WaylandSession::Compositor> kCompositors = {
    {"kwin", WaylandSession::Compositor::KWin},
    {"sway", WaylandSession::Compositor::Sway},
    {"labwc", WaylandSession::Compositor::Labwc},
    {"gnome", WaylandSession::Compositor::Gnome},
    {"gnome-without-extension", WaylandSession::Compositor::GnomeWithoutExtension},
};

int usage() {
    std::cerr << "usage: headless_session x11|kwin|sway|labwc|gnome|gnome-without-extension "
                 "[--key-sender PROGRAM]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string_view kind = argv[1];
    WaylandSession::Options options;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--key-sender" && i + 1 < argc) {
            options.keySenders.push_back(argv[++i]);
        } else {
            return usage();
        }
    }
    if (kind != "x11" && !kCompositors.contains(kind)) {
        return usage();
    }
    if (::pipe(stopPipe) != 0) {
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = askToStop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    try {
        const tavelo::test::TestHome home;
        // The clients' own home and runtime folder, which a session names only on GNOME.
        std::map<std::string, std::string> environment = {
            {"HOME", std::getenv("HOME")}, {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")},
            {"XDG_CONFIG_HOME", ""},       {"XDG_DATA_HOME", ""},
            {"XDG_CACHE_HOME", ""},        {"XDG_STATE_HOME", ""},
            {"LANG", "C.UTF-8"},
        };
        if (kind == "x11") {
            tavelo::test::XServer::Options desktop;
            desktop.windowManager = "openbox";
            desktop.trayHost = true;
            const tavelo::test::XServer server(desktop);
            environment.merge(server.environment());
            environment["QT_QPA_PLATFORM"] = "";
            print(environment);
            waitForStop();
            return 0;
        }
        const WaylandSession session(kCompositors.at(kind), options);
        if (!session.installed()) {
            std::cerr << "headless_session: " << kind << " is not installed\n";
            return 3;
        }
        auto sessionEnvironment = session.environment();
        sessionEnvironment.merge(environment);  // the session's own names win
        print(sessionEnvironment);
        waitForStop();
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "headless_session: " << failure.what() << '\n';
        return 1;
    }
}
