// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal/PortalGlobalShortcut.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <thread>

#include "platform/fake/FakeLog.h"
#include "support/WaylandSession.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
using test::Process;
using test::WaylandSession;

constexpr const char* kAppId = "org.tavelo.Tavelo";
constexpr const char* kDescription = "Mostrar historial";

void pump(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
}

TEST(PortalGlobalShortcutTest, TheKeysAreWrittenAsThePortalReadsThem) {
    EXPECT_EQ(PortalGlobalShortcut::trigger({KeyName::V, kPrimaryModifier | kSecondaryModifier}),
              "CTRL+LOGO+v");
    EXPECT_EQ(PortalGlobalShortcut::trigger({KeyName::V, kPrimaryModifier}), "CTRL+v");
}

// The desktop portal's global shortcuts as a desktop without KDE's or GNOME's own service has
// them (Hyprland's portal, GNOME's from 48 on). Debian's portal back-end that runs headless here
// is KDE's, on KWin: the portal and the back-end are the real ones, the shortcut service under
// them is KWin's. From 13 on (Debian 12's portal cannot be told a program's name).
class PortalGlobalShortcutSessionTest : public ::testing::Test {
protected:
    // `late`: the portal comes up only once released, as a portal slow to start.
    explicit PortalGlobalShortcutSessionTest(bool late = false)
        : session(WaylandSession::Compositor::KWin, options(late)) {}

    static WaylandSession::Options options(bool late) {
        WaylandSession::Options options;
        if (late) {
            options.heldServices.push_back(kPortal);
        }
        return options;
    }

    void SetUp() override {
        if (!std::filesystem::exists(
                "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service")) {
            GTEST_SKIP() << "KDE's portal is installed for the tests from Debian 13 on";
        }
        // Installed, as the portal knows programs by their desktop entries (whose program must
        // exist): this build's entry, for this build's program.
        auto entry = test::readFile(DESKTOP_ENTRY);
        const std::string installed = "/usr/local/bin/tavelo";
        for (auto at = entry.find(installed); at != std::string::npos; at = entry.find(installed)) {
            entry.replace(at, installed.size(), TAVELO_BINARY);
        }
        const auto applications = session.home() / ".local" / "share" / "applications";
        std::filesystem::create_directories(applications);
        test::writeFile(applications / (std::string(kAppId) + ".desktop"), entry);
    }

    // The bus starts the portal for KWin, and the portal its back-end.
    void waitForPortal() {
        ASSERT_TRUE(test::eventually(
            [&] {
                return session
                           .callOnBus(kPortal, {"/org/freedesktop/portal/desktop",
                                                "org.freedesktop.DBus.Introspectable.Introspect"})
                           .output.find("org.freedesktop.portal.GlobalShortcuts") !=
                       std::string::npos;
            },
            test::kColdStart));
    }

    // KWin's shortcut service, where KDE's portal keeps the bindings, asked as the desktop's
    // settings ask it.
    test::CommandResult service(std::vector<std::string> call) {
        return session.callOnBus("org.kde.kglobalaccel", std::move(call));
    }
    std::string keys() {
        return service({"/kglobalaccel", "org.kde.KGlobalAccel.shortcutKeys", kAction}).output;
    }

    struct Registration {
        std::unique_ptr<PortalGlobalShortcut> shortcut;
        bool asked = false;  // whether the portal asked the user
    };

    // Registers as a start does, and answers the portal's question as a user would where it
    // asks one (KDE's from 6.4 on, with our keys filled in): `answer` (Return accepts, Escape
    // refuses), pressed until the keys are bound or the log tells why not.
    Registration registerWithPortal(int& presses, const std::string& answer = "Return") {
        waitForPortal();
        Registration registration;
        registration.shortcut = PortalGlobalShortcut::create(
            kAppId, kDescription, log,
            QString::fromStdString(session.environment().at("DBUS_SESSION_BUS_ADDRESS")));
        if (!registration.shortcut) {
            ADD_FAILURE() << "the portal offers no global shortcuts";
            return registration;
        }
        const auto logged = log.lines.size();
        EXPECT_TRUE(registration.shortcut->registerHotKey(
            {KeyName::V, kPrimaryModifier | kSecondaryModifier}, [&presses] { ++presses; }));
        const auto answered = [&] {
            pump(500ms);  // the portal's answer reaches us
            return keys().find("int32") != std::string::npos || log.lines.size() > logged;
        };
        const bool done = test::eventually(
            [&] {
                if (answered()) {
                    return true;
                }
                registration.asked = true;
                session.keys({answer});
                return false;
            },
            30s);
        EXPECT_TRUE(done) << keys();
        return registration;
    }

    bool pressReaches(int& presses) {
        const int before = presses;
        const auto press =
            service({"/component/org_tavelo_Tavelo",
                     "org.kde.kglobalaccel.Component.invokeShortcut", "string:toggle-panel"});
        pump(1s);
        return press.status == 0 && presses == before + 1;
    }

    static constexpr const char* kAction =
        "array:string:org.tavelo.Tavelo,toggle-panel,Tavelo,Mostrar historial";

    static constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
    WaylandSession session;
    FakeLog log;
};

TEST_F(PortalGlobalShortcutSessionTest, APressReachesUsAndTheUsersOwnKeysStay) {
    const std::string superCtrlV = "int32 335544406";  // Qt's Meta+Ctrl+V
    const std::string superAltH = "int32 402653256";   // Meta+Alt+H
    int presses = 0;
    auto registration = registerWithPortal(presses);
    ASSERT_TRUE(registration.shortcut);
    EXPECT_NE(keys().find(superCtrlV), std::string::npos) << keys();
    EXPECT_TRUE(test::eventually([&] { return pressReaches(presses); }, 10s));

    // The user binds other keys in the desktop's settings; the next starts keep them, and the
    // portal asks nothing again.
    ASSERT_EQ(service({"/kglobalaccel", "org.kde.KGlobalAccel.setForeignShortcut", kAction,
                       "array:int32:402653256"})
                  .status,
              0);
    for (int start = 0; start < 2; ++start) {
        registration.shortcut.reset();
        registration = registerWithPortal(presses);
        ASSERT_TRUE(registration.shortcut);
        EXPECT_FALSE(registration.asked);
        EXPECT_TRUE(test::eventually([&] { return pressReaches(presses); }, 10s));
        EXPECT_NE(keys().find(superAltH), std::string::npos) << keys();
        EXPECT_EQ(keys().find(superCtrlV), std::string::npos) << keys();
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(PortalGlobalShortcutSessionTest, ARefusalIsLoggedAtThisStartAndTheNext) {
    int presses = 0;
    auto registration = registerWithPortal(presses, "Escape");
    if (!registration.asked) {
        GTEST_SKIP() << "this suite's KDE portal binds without asking the user";
    }
    const std::string advice =
        "; bind 'tavelo --toggle' to a shortcut of the desktop to open the panel";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "No hot key: the desktop did not allow it" + advice);
    // KDE's portal keeps the refusal, as a binding without keys, and asks nothing again.
    registration.shortcut.reset();
    registration = registerWithPortal(presses);
    EXPECT_FALSE(registration.asked);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "No hot key: the desktop bound no keys to it" + advice);
}

class LatePortalGlobalShortcutTest : public PortalGlobalShortcutSessionTest {
protected:
    LatePortalGlobalShortcutTest() : PortalGlobalShortcutSessionTest(true) {}
};

TEST_F(LatePortalGlobalShortcutTest, NothingWaitsForThePortalAndTheKeysWorkOnceItAnswers) {
    // Nothing returns late: a wait for the portal would last until it is released.
    auto shortcut = PortalGlobalShortcut::create(
        kAppId, kDescription, log,
        QString::fromStdString(session.environment().at("DBUS_SESSION_BUS_ADDRESS")));
    ASSERT_TRUE(shortcut);
    int presses = 0;
    EXPECT_TRUE(shortcut->registerHotKey({KeyName::V, kPrimaryModifier | kSecondaryModifier},
                                         [&presses] { ++presses; }));
    pump(1s);
    EXPECT_TRUE(session.release(kPortal)) << "the portal was asked for";
    waitForPortal();
    const bool bound = test::eventually(
        [&] {
            pump(500ms);
            if (keys().find("int32") == std::string::npos && log.lines.empty()) {
                session.keys({"Return"});  // where the portal asks the user: accepted
                return false;
            }
            return true;
        },
        30s);
    ASSERT_TRUE(bound) << keys();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_TRUE(test::eventually([&] { return pressReaches(presses); }, 10s));
}

}  // namespace
}  // namespace tavelo::platform
