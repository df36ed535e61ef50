// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "platform/fake/FakeLog.h"
#include "platform/posix/UnixInstanceChannel.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
using test::Process;

// The `tavelo` command against a running instance of the test's own, in a session without any
// display: what it hands over it must hand over without the toolkit.
class LauncherTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The folder is where the command and the test's instance meet, through the socket in it. The
    // token is there to be found again in the request that arrives.
    std::map<std::string, std::string> session() const {
        return {{"XDG_RUNTIME_DIR", folder},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"XDG_ACTIVATION_TOKEN", "token-7"}};
    }
    // Runs the command while this thread serves the instance's requests; its exit status.
    std::optional<int> runWhileServing(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TAVELO_BINARY);
        // Kept in the fixture so that a test can read the output and errors after the status has
        // been returned; the next run replaces it.
        command = std::make_unique<Process>(arguments, session());
        const auto end = std::chrono::steady_clock::now() + test::kColdStart;
        // The instance lives in this thread, so its callback runs only while events are processed
        // here. Blocking in wait() instead would leave the command without an answer.
        while (command->running() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The waiting is over by now: the command has ended or has used up its time, and then the
        // missing status fails the comparison in the test.
        return command->wait(0ms);
    }

    std::filesystem::path folder = test::makeTemporaryDirectory();
    FakeLog log;
    std::unique_ptr<Process> command;
};

TEST_F(LauncherTest, TheCommandLinksNoToolkitNoDisplayAndNoTextLibrary) {
    // This lists the libraries the binary itself names, not those that they load in turn.
    const auto dynamic = test::run({"readelf", "--dynamic", TAVELO_BINARY});
    ASSERT_EQ(dynamic.status, 0);
    // Shows that the output does name libraries; without it, the searches below would also pass on
    // an empty listing.
    EXPECT_NE(dynamic.output.find("libc.so"), std::string::npos) << dynamic.output;
    for (const char* library : {"libQt", "libxcb", "libX11", "libwayland", "libicu", "libglib",
                                "libgio", "libxkbcommon"}) {
        EXPECT_EQ(dynamic.output.find(library), std::string::npos) << library;
    }
}

TEST_F(LauncherTest, ABareStartOrToggleIsHandedOverAndEveryOtherCommandLineIsTheProgramsOwn) {
    std::vector<InstanceChannel::Request> received;
    UnixInstanceChannel instance(log, {folder});
    // The callback runs inside runWhileServing, on this same thread, so the vector needs no lock.
    ASSERT_TRUE(instance.claim([&](const auto& request) {
        received.push_back(request);
        return InstanceChannel::Answer{};
    }));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool handedOver;
        // Empty matches anything, so the rows handed over do not check what was said.
        std::string said;  // in its output, or its errors when it fails
    };
    const Case cases[] = {
        {{}, 0, true, ""},
        {{"--toggle"}, 0, true, ""},
        {{"--version"}, 0, false, "tavelo 0.1.0\n"},
        {{"--toggle", "stray"}, 2, false, "Argumento inesperado \u00abstray\u00bb"},
        {{"--toggl"}, 2, false, "toggl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
        // The instance serves all the cases, so the count below must start from zero for each.
        received.clear();
        EXPECT_EQ(runWhileServing(c.arguments), c.status);
        const std::string said = c.status == 0 ? command->output() : command->errors();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Stops the test here on a wrong count, before received[0] is read from an empty vector.
        ASSERT_EQ(received.size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            EXPECT_EQ(received[0].activationToken, "token-7");
        }
    }
}

TEST_F(LauncherTest, AStartOutsideADesktopSessionSaysSoInOneLineAndEndsWithStatus1) {
    // Over ssh without forwarding, on a text console, or with a display that is gone.
    const std::pair<const char*, const char*> displays[] = {
        {"", "WAYLAND_DISPLAY sin definir, DISPLAY sin definir"},
        {":4242", "WAYLAND_DISPLAY sin definir, DISPLAY=\u00ab:4242\u00bb"},
    };
    for (const auto& [display, named] : displays) {
        SCOPED_TRACE(display);
        auto environment = session();
        environment["DISPLAY"] = display;
        // No instance has claimed the folder here, so there is nobody to hand over to and nothing
        // to serve: a plain wait is enough.
        Process start({TAVELO_BINARY}, environment);
        EXPECT_EQ(start.wait(test::kColdStart), 1) << "an exit, not an abort";
        const std::string errors = start.errors();
        EXPECT_NE(errors.find("Tavelo funciona dentro de una sesi\u00f3n gr\u00e1fica"),
                  std::string::npos)
            << errors;
        // An empty variable is reported like one that is not set, while a display that cannot be
        // reached is named with its value.
        EXPECT_NE(errors.find(named), std::string::npos) << errors;
        // Exactly one line break, so a message that a library added of its own would fail this
        // too.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

TEST_F(LauncherTest, AnInstanceThatDoesNotAnswerIsLoggedAndNoSecondOneStarts) {
    // A socket that takes connections and never reads them: a running Tavelo that hangs.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = socketAddress(folder / "tavelo.socket");
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    // Nothing calls accept: the kernel completes the connection from the backlog, so the command
    // connects and then waits for an answer that does not come.
    ASSERT_EQ(::listen(listening, 4), 0);
    // Status 0 even so: the missing answer shows only in the errors.
    EXPECT_EQ(runWhileServing({"--toggle"}), 0);
    EXPECT_NE(command->errors().find(kNoAnswerLine), std::string::npos) << command->errors();
    ::close(listening);
}

}  // namespace
}  // namespace tavelo::platform
