// SPDX-License-Identifier: GPL-3.0-or-later
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <future>

#include <QApplication>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/LinuxServices.h"
#include "app/PanelAccessibility.h"
#include "cli/CommandClient.h"
#include "cli/CommandLine.h"
#include "launcher/ProgramEntry.h"
#include "platform/file/FileDefaultsStore.h"
#include "platform/posix/SystemLog.h"
#include "platform/posix/UnixInstanceChannel.h"
#include "platform/qt/QtTranslations.h"
#include "wording/Texts.h"

// Run by the `tavelo` command when no running instance took its request.
extern "C" __attribute__((visibility("default"))) int tavelo_program_main(int argc, char** argv) {
    using namespace tavelo;

    const std::int64_t maxItems = 50;
    // A history full of entries this large still saves and loads in about a second.
    const std::size_t maxEntryBytes = 6 << 20;
    const platform::KeyName hotKeyCode = platform::KeyName::V;
    const std::uint32_t hotKeyModifiers = platform::kSecondaryModifier | platform::kPrimaryModifier;

    QApplication::setApplicationName("Tavelo");
    QGuiApplication::setDesktopFileName(TAVELO_APP_ID);
    const CommandLine commandLine = readCommandLine(argc, argv, TAVELO_VERSION);
    switch (commandLine.action) {
        case CommandLine::Action::Help:
        case CommandLine::Action::Version:
            std::fputs(commandLine.text.c_str(), stdout);
            return 0;
        case CommandLine::Action::Mistake:
            std::fputs(commandLine.text.c_str(), stderr);
            return kExitMistake;
        case CommandLine::Action::Command:
            return runCommand(commandLine, maxEntryBytes, maxItems);
        case CommandLine::Action::Run:
            break;
    }

    // A peer gone mid-write (a later start that gave up waiting, a killed X server) is an error
    // to handle where it happens, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Read before Qt starts: its platform plugins take the token out of the
    // environment for windows of their own.
    const std::string activationToken = platform::activationTokenFromEnvironment();
    auto session = LinuxServices::chooseSession();
    if (!session.reachable) {
        std::fputs(LinuxServices::noSessionLine(session).c_str(), stderr);
        return kExitNotDone;
    }
    // Read while Qt and the desktop come up; what the store does to the file waits until this
    // start is known to be the session's Tavelo.
    auto defaultsReadAhead = std::async(
        std::launch::async, [] { return platform::FileDefaultsStore::readAheadForUser(); });
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const platform::QtTranslations qtTranslations;
    installPanelAccessibility();
    platform::SystemLog log;

    std::weak_ptr<AppDelegate> running;  // where later starts' requests go
    platform::UnixInstanceChannel instance(log, platform::sessionInstanceFolders());
    const bool first =
        instance.claim([&running](const platform::InstanceChannel::Request& request) {
            if (auto appDelegate = running.lock()) {
                return appDelegate->answer(request);
            }
            return platform::InstanceChannel::Answer{false, wording::starting().toStdString()};
        });
    if (!first) {
        // Another Tavelo started since the command looked: the token lets its window take the
        // focus where the desktop asks for one.
        if (!instance.send({activationToken})) {
            log.write(platform::kNoAnswerLine);
        }
        return 0;  // the running Tavelo toggles its panel
    }

    // Made before the delegate and gone after it: the delegate uses them to its end.
    const auto services =
        LinuxServices::start(log, maxEntryBytes, std::move(session), defaultsReadAhead.get());
    if (!services) {
        return 1;
    }
    const auto appDelegate = std::make_shared<AppDelegate>(
        *services,
        ProgramValues{maxItems, maxEntryBytes, {hotKeyCode, hotKeyModifiers}, TAVELO_VERSION});
    running = appDelegate;
    QTimer::singleShot(0, appDelegate.get(), [&] {
        appDelegate->applicationDidFinishLaunching();
        // Start-up leaves freed heap behind (replies, images); give it back to the system.
        malloc_trim(0);
    });
    app.exec();
    return 0;
}
