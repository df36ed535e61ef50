// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <QtGlobal>

#include "support/AccessibilityBus.h"
#include "support/InputMethod.h"
#include "support/Keepers.h"
#include "support/LargeText.h"
#include "support/PasswordTools.h"
#include "support/SavedHistory.h"
#include "support/WaylandSession.h"
#include "support/XServer.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using test::WaylandSession;
using Compositor = WaylandSession::Compositor;

// Tavelo on a headless compositor of the test's own, with a home of its own.
class WaylandEndToEndTest : public ::testing::TestWithParam<Compositor> {
protected:
    // `inputMethod`: the desktop entry of the input method KWin starts, if any; `heldServices`:
    // services of the session bus that come up only once released.
    explicit WaylandEndToEndTest(std::string inputMethod = "",
                                 std::vector<std::string> heldServices = {})
        : inputMethod_(std::move(inputMethod)), heldServices_(std::move(heldServices)) {}

    void SetUp() override {
        if (!session.installed()) {
            GTEST_SKIP() << "this Debian suite has no " << WaylandSession::name(GetParam());
        }
        fs::create_directories(home / "runtime");
        ::chmod((home / "runtime").c_str(), 0700);
        startTavelo();
    }
    // `variables`: those Tavelo starts with instead of the session's.
    void startTavelo(const std::map<std::string, std::string>& variables = {},
                     const std::string& program = TAVELO_BINARY) {
        // A stopped instance leaves its socket behind: only the new one's tells it listens.
        fs::remove(home / "runtime" / "tavelo.socket");
        auto environment = this->environment();
        for (const auto& [name, value] : variables) {
            environment[name] = value;
        }
        tavelo = std::make_unique<Process>(std::vector<std::string>{program}, environment);
        ASSERT_TRUE(eventually([&] { return fs::exists(home / "runtime" / "tavelo.socket"); }))
            << tavelo->errors();
    }
    void TearDown() override {
        tavelo.reset();
        fs::remove_all(home);
    }

    // On GNOME the home is the shell's, whose settings Tavelo reads and writes.
    std::map<std::string, std::string> environment() const {
        auto environment = session.environment();
        if (!environment.count("HOME")) {
            environment["HOME"] = home;
            environment["XDG_CONFIG_HOME"] = home / "config";
        }
        environment["XDG_RUNTIME_DIR"] = home / "runtime";
        environment.insert(clientVariables.begin(), clientVariables.end());
        return environment;
    }
    std::string store() const {
        return test::readFile(fs::path(environment().at("XDG_CONFIG_HOME")) / "tavelo" /
                              "defaults.json");
    }
    bool gnome() const { return session.gnome(); }
    bool stored(const std::string& json) const { return store().find(json) != std::string::npos; }
    std::vector<std::string> entries() const {
        return test::savedHistory(fs::path(environment().at("XDG_CONFIG_HOME")) / "tavelo" /
                                  "defaults.json")
            .value_or(std::vector<std::string>{});
    }

    // Copies until the copy is recorded: one made before Tavelo watches is never fetched, and a
    // text copied again is recorded once.
    void copyAndWaitRecorded(const std::string& text, const std::string& json) {
        const bool recorded = eventually(
            [&] {
                session.copy(text);
                return eventually([&] { return stored(json); }, 1s);
            },
            10s);
        ASSERT_TRUE(recorded) << json << " not in " << store() << tavelo->errors();
    }
    // Another program takes the clipboard with these types (an X11 one through GNOME's Xwayland,
    // where no Wayland client may set it without the focus).
    std::unique_ptr<Process> startOwner(std::vector<std::string> types, const std::string& text,
                                        bool hang = false) {
        std::vector<std::string> arguments{gnome() ? CLIPBOARD_OWNER_BINARY : WAYLAND_OWNER_BINARY};
        for (const auto& type : types) {
            arguments.insert(arguments.end(), {gnome() ? "--target" : "--type", type});
        }
        if (hang) {
            arguments.push_back("--hang");
        }
        if (gnome()) {
            arguments.push_back("--text");
        }
        arguments.push_back(text);
        auto owner = std::make_unique<Process>(arguments, session.environment());
        EXPECT_TRUE(eventually([&] { return owner->output() == "ready\n"; }, test::kColdStart));
        return owner;
    }
    // Opens the panel as a user of this desktop does: the hot key where a shortcut service
    // holds it, else the command a desktop shortcut runs. GNOME tells no client which window has
    // the keyboard: there, the text window in front tells when it loses it.
    void openPanel(const fs::path& focusLog = {}) {
        const auto focusChanges = [&] { return test::readFile(focusLog); };
        const std::string before = gnome() ? focusChanges() : "";
        if (session.compositor() == Compositor::KWin || session.compositor() == Compositor::Gnome) {
            session.keys({"super+ctrl+v"});
        } else {
            Process toggle({TAVELO_BINARY, "--toggle"}, environment());
            ASSERT_EQ(toggle.wait(test::kColdStart), 0) << toggle.errors();
        }
        if (gnome()) {
            ASSERT_TRUE(eventually([&] {
                return focusChanges().find("out", before.size()) != std::string::npos;
            })) << "the panel took the keyboard";
        } else {
            ASSERT_TRUE(eventually([&] { return session.focused("org.tavelo.Tavelo"); }))
                << "the panel is shown and has the keyboard";
        }
    }

    // The tests' text window, in front: it has the keyboard once what is typed arrives there.
    // None if it never does.
    std::unique_ptr<Process> startTextWindow(const fs::path& typed, const fs::path& focusLog) {
        auto environment = session.environment();
        environment.insert(clientVariables.begin(), clientVariables.end());
        auto window = std::make_unique<Process>(
            std::vector<std::string>{TEXT_WINDOW_BINARY, typed.string(), focusLog.string()},
            environment);
        const bool typing = eventually([&] {
            session.keys({"x"});
            return eventually([&] { return fs::exists(typed); }, 500ms);
        });
        EXPECT_TRUE(typing) << window->errors();
        return typing ? std::move(window) : nullptr;
    }

    std::string inputMethod_;
    std::vector<std::string> heldServices_;
    // Variables Tavelo and the test's windows start with besides the session's.
    std::map<std::string, std::string> clientVariables;
    WaylandSession session{GetParam(),
                           {.keySenders = {TAVELO_BINARY, WAYLAND_KEYS_BINARY},
                            .inputMethod = inputMethod_,
                            .heldServices = heldServices_}};
    fs::path home = test::makeTemporaryDirectory();
    std::unique_ptr<Process> tavelo;
};

TEST_P(WaylandEndToEndTest, RecordsCopiesButNeverSecretsNorWhatWasThereAtStart) {
    tavelo.reset();
    ASSERT_TRUE(eventually([&] {
        session.copy("ya estaba");
        return eventually([&] { return session.paste() == "ya estaba"; }, 1s);
    }));
    startTavelo();
    // Three of its polls, any of which would have recorded the text had it been fetched.
    std::this_thread::sleep_for(1500ms);
    copyAndWaitRecorded("primera l\u00ednea\nsegunda", "\"primera l\u00ednea\\nsegunda\"");
    const std::vector<std::string> markers[] = {
        {"text/plain;charset=utf-8", "x-kde-passwordManagerHint"},
        {"UTF8_STRING", "org.nspasteboard.ConcealedType"},
        {"text/plain", "org.nspasteboard.TransientType"},
    };
    std::vector<std::unique_ptr<Process>> owners;
    int after = 0;
    for (const auto& types : markers) {
        owners.push_back(startOwner(types, "hunter2"));
        // Two polls: a text let through would be recorded by now.
        std::this_thread::sleep_for(1s);
        const std::string next = "despu\u00e9s " + std::to_string(++after);
        copyAndWaitRecorded(next, "\"" + next + "\"");
    }
    EXPECT_EQ(store().find("hunter2"), std::string::npos) << store();
    EXPECT_EQ(store().find("ya estaba"), std::string::npos) << store();
}

// Quit as the user quits it, once it has recorded a copy, Tavelo ends cleanly: status 0, which
// under the tests' sanitizers also says that it freed what it made through libwayland and libdbus.
TEST_P(WaylandEndToEndTest, TheQuitCommandEndsItCleanly) {
    copyAndWaitRecorded("antes de salir", "\"antes de salir\"");
    Process quit({TAVELO_BINARY, "--quit"}, environment());
    EXPECT_EQ(quit.wait(test::kColdStart), 0) << quit.errors();
    EXPECT_EQ(tavelo->wait(10s), 0) << tavelo->errors();
}

TEST_P(WaylandEndToEndTest, AHungSourceNeverHoldsTheLoop) {
    auto hung = startOwner({}, "colgado", true);
    // While the fetch waits, later copies and the panel are served.
    copyAndWaitRecorded("viva", "\"viva\"");
    EXPECT_EQ(store().find("colgado"), std::string::npos);
    auto again = startOwner({}, "colgado otra vez", true);
    Process toggle({TAVELO_BINARY, "--toggle"}, environment());
    EXPECT_EQ(toggle.wait(test::kColdStart), 0) << toggle.errors();
    if (!gnome()) {
        EXPECT_TRUE(eventually([&] { return session.focused("org.tavelo.Tavelo"); }))
            << "the panel is shown and has the keyboard";
    }
}

TEST_P(WaylandEndToEndTest, APickGoesOnTheClipboardAndIsPastedIntoTheWindowInFront) {
    if (!session.sendsKeys()) {
        GTEST_SKIP() << "this KWin offers no way to send key strokes that this build speaks";
    }
    const fs::path typed = home / "typed.txt";
    const fs::path focusLog = home / "focus.log";
    const auto window = startTextWindow(typed, focusLog);
    ASSERT_TRUE(window);
    const std::string before = test::readFile(typed);

    copyAndWaitRecorded("alfa", "\"alfa\"");
    copyAndWaitRecorded("beta \u00f1 \u6771\u4eac", "\"beta \u00f1 \u6771\u4eac\"");
    copyAndWaitRecorded("gamma", "\"gamma\"");
    openPanel(focusLog);
    session.keys({"text:beta", "Return"});
    EXPECT_TRUE(eventually([&] { return session.paste() == "beta \u00f1 \u6771\u4eac"; }))
        << session.paste();
    EXPECT_TRUE(eventually([&] {
        return test::readFile(typed) == before + "beta \u00f1 \u6771\u4eac";
    })) << test::readFile(typed);
    EXPECT_LT(store().find("\"beta"), store().find("\"gamma\"")) << "the pick moved to the top";
}

// Copy, then at once open the panel: the text just copied is its first entry, and Return puts
// it on the clipboard.
TEST_P(WaylandEndToEndTest, ACopyMadeJustBeforeThePanelOpensIsTheFirstEntry) {
    if (!session.sendsKeys()) {
        GTEST_SKIP() << "this KWin offers no way to send key strokes that this build speaks";
    }
    const fs::path focusLog = home / "focus.log";
    Process window({TEXT_WINDOW_BINARY, (home / "typed.txt").string(), focusLog.string()},
                   session.environment());
    // The text window's last word on the keyboard: "in" while it has it.
    const auto hasKeyboard = [&] {
        const std::string log = test::readFile(focusLog);
        const auto lastLine = log.rfind('\n', log.size() < 2 ? 0 : log.size() - 2);
        return log.compare(lastLine == std::string::npos ? 0 : lastLine + 1, 3, "in ") == 0;
    };
    ASSERT_TRUE(eventually(hasKeyboard)) << window.errors();
    copyAndWaitRecorded("anterior", "\"anterior\"");
    for (int round = 0; round < 3; ++round) {
        const std::string text = "reci\u00e9n copiado " + std::to_string(round);
        auto owner = startOwner({}, text);
        openPanel(focusLog);
        session.keys({"Return"});
        EXPECT_TRUE(eventually([&] { return session.paste() == text; })) << session.paste();
        EXPECT_TRUE(eventually(hasKeyboard)) << "the panel hid and gave the keyboard back";
    }
}

// What only sway tells: which program has the focus, so that a terminal gets its paste key.
class SwayEndToEndTest : public WaylandEndToEndTest {};

TEST_P(SwayEndToEndTest, APickArrivesWholeInTheProgramRunningInATerminal) {
    const fs::path typed = home / "typed.txt";
    Process terminal({"foot", "--app-id", "foot", "sh", "-c", "cat > '" + typed.string() + "'"},
                     session.environment());
    ASSERT_TRUE(eventually([&] { return session.focused("foot"); }, 10s)) << terminal.errors();
    const std::string text = "l\u00ednea uno \u00f1\nzwei \u2014 \u6771\u4eac\n";
    copyAndWaitRecorded(text, "\"l\u00ednea uno \u00f1\\nzwei \u2014 \u6771\u4eac\\n\"");
    copyAndWaitRecorded("otra", "\"otra\"");
    openPanel();
    session.keys({"text:zwei", "Return"});
    EXPECT_TRUE(eventually([&] { return test::readFile(typed) == text; })) << test::readFile(typed);
}

TEST_P(SwayEndToEndTest, ThePanelsMenuOpensOnItsKeysAndItsEntriesAct) {
    copyAndWaitRecorded("alfa", "\"alfa\"");
    copyAndWaitRecorded("beta", "\"beta\"");
    // Escape closes the menu only: the panel keeps the keyboard and its query.
    openPanel();
    session.keys({"text:al", "shift+F10", "Escape", "text:fa", "Return"});
    EXPECT_TRUE(eventually([&] { return session.paste() == "alfa"; })) << session.paste();
    EXPECT_LT(store().find("\"alfa\""), store().find("\"beta\"")) << store();

    // "Limpiar historial", the second entry that can be chosen: the menu opens at the first.
    openPanel();
    session.keys({"Menu", "Down", "Return"});
    EXPECT_TRUE(eventually([&] { return stored("\"clipHistory\": []"); })) << store();
    EXPECT_TRUE(eventually([&] { return !session.focused("org.tavelo.Tavelo"); }))
        << "the panel hid";
}

TEST_P(SwayEndToEndTest, AScreenReaderReadsThePanelAsOnX11) {
    copyAndWaitRecorded("caf\u00e9 con leche", "\"caf\u00e9 con leche\"");
    copyAndWaitRecorded("cafetera", "\"cafetera\"");
    copyAndWaitRecorded("otra", "\"otra\"");
    // Accessibility is switched on before Tavelo starts, as a screen reader's session does.
    tavelo.reset();
    test::AccessibilityBus bus(session.environment());
    startTavelo();
    openPanel();
    session.keys({"text:caf", "Down"});
    std::string tree;
    const bool read = eventually([&] {
        tree.clear();
        for (const auto& line : bus.tavelosTree()) {
            tree += line + "\n";
        }
        return tree.find(
                   "|list item|caf\u00e9 con leche|Ctrl+2|focusable,focused,selectable,"
                   "selected") != std::string::npos;
    });
    EXPECT_TRUE(read) << tree;
    for (const char* part :
         {"1|frame|Historial del portapapeles||active",
          "|text|Buscar|Escribe para buscar\u2026|editable,focusable,focused", "|text=caf|caret=3",
          "|list|Historial||", "|list item|cafetera|Ctrl+1|focusable,selectable,showing"}) {
        EXPECT_NE(tree.find(part), std::string::npos) << part << " in\n" << tree;
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, SwayEndToEndTest, ::testing::Values(Compositor::Sway),
                         [](const auto&) { return "Sway"; });

// sway's desktop portal, as Debian installs it, started by the bus when Tavelo asks it for a
// global shortcut, here slow to come: Tavelo starts, records and opens its panel meanwhile.
class LatePortalTest : public WaylandEndToEndTest {
protected:
    LatePortalTest() : WaylandEndToEndTest("", {kPortal}) {}

    void SetUp() override {
        if (!fs::exists("/usr/share/dbus-1/services/" + std::string(kPortal) + ".service")) {
            GTEST_SKIP() << "the desktop portal is installed for the tests from Debian 13 on";
        }
        WaylandEndToEndTest::SetUp();
    }

    static constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
};

TEST_P(LatePortalTest, StartRecordingAndThePanelWaitForNoPortal) {
    // Within the few seconds any of its steps is allowed, which a start that waited for the
    // portal (as long as a portal starting on demand may take) would spend waiting.
    const bool recorded = eventually(
        [&] {
            session.copy("antes del portal");
            return eventually([&] { return stored("\"antes del portal\""); }, 1s);
        },
        5s);
    ASSERT_TRUE(recorded) << store() << tavelo->errors();
    openPanel();
    session.keys({"Escape"});
    ASSERT_TRUE(eventually([&] { return !session.focused("org.tavelo.Tavelo"); }));
    // Tavelo had asked the portal, which only now comes, and goes on as before.
    EXPECT_TRUE(session.release(kPortal));
    copyAndWaitRecorded("con el portal", "\"con el portal\"");
    openPanel();
}

INSTANTIATE_TEST_SUITE_P(Debian, LatePortalTest, ::testing::Values(Compositor::Sway),
                         [](const auto&) { return "Sway"; });

// The compositor's input method (Fcitx 5 through sway's input-method protocol, or the one
// KWin's settings name, which it starts itself; on GNOME the shell's IBus), Tavelo and the text
// window typing through it with the text-input protocols: a query composed in Chinese filters,
// and the pick arrives whole in the window where the same input method is switched on.
class WaylandInputMethodTest : public WaylandEndToEndTest {
protected:
    using Framework = test::InputMethod::Framework;

    WaylandInputMethodTest()
        : WaylandEndToEndTest(GetParam() == Compositor::KWin
                                  ? "/usr/share/applications/org.fcitx.Fcitx5.desktop"
                                  : "") {}

    void SetUp() override {
        if (GetParam() == Compositor::Sway && QT_VERSION < QT_VERSION_CHECK(6, 8, 0)) {
            GTEST_SKIP() << "Qt " << QT_VERSION_STR << " speaks no text-input-v3, the only way "
                         << WaylandSession::name(GetParam()) << " has to an input method";
        }
        const std::string kwin =
            test::run({"dpkg-query", "-W", "-f=${Version}", "kwin-wayland"}).output;
        if (GetParam() == Compositor::KWin && kwin.substr(kwin.find(':') + 1, 2) == "5.") {
            GTEST_SKIP() << "KWin 5 with Fcitx 5.0 loses or reorders the first keys typed into "
                            "a window it has just given the input method (\"nihao\" gave "
                            "\"那你好\" in one run of three), in any program";
        }
        WaylandEndToEndTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (GetParam() == Compositor::Sway) {
            im = std::make_unique<test::InputMethod>(Framework::Fcitx5, session.environment());
            return;
        }
        auto environment = session.environment();
        environment["HOME"] = session.home();
        im = std::make_unique<test::InputMethod>(gnome() ? Framework::IBus : Framework::Fcitx5,
                                                 environment,
                                                 test::InputMethod::Start::ByCompositor);
        if (gnome() && QT_VERSION < QT_VERSION_CHECK(6, 8, 0)) {
            // Before text-input-v3, Qt reaches the shell's IBus through its own plugin, as
            // Debian's im-config sets it up for Qt programs.
            clientVariables = im->clientEnvironment();
            tavelo.reset();
            startTavelo();
        }
    }
    // The engine for the window with the focus (Fcitx 5 keeps one state per window).
    void chooseEngine() {
        const std::string engine = gnome() ? "libpinyin" : "pinyin";
        ASSERT_TRUE(eventually([&] { return im->choose(engine); }, test::kColdStart));
    }

    std::unique_ptr<test::InputMethod> im;
};

TEST_P(WaylandInputMethodTest, AQueryComposedFiltersAndThePickArrivesWhole) {
    const fs::path typed = home / "typed.txt";
    const fs::path focusLog = home / "focus.log";
    const auto window = startTextWindow(typed, focusLog);
    ASSERT_TRUE(window);
    const std::string text = "你好世界 — línea\nzwei";
    copyAndWaitRecorded(text, "\"你好世界 — línea\\nzwei\"");
    copyAndWaitRecorded("newer entry", "\"newer entry\"");
    // The user writes Chinese in the window (the engine's first words load its dictionaries).
    ASSERT_NO_FATAL_FAILURE(chooseEngine());
    const std::string start = test::readFile(typed);
    session.keys({"text:nihao", "space"});
    ASSERT_TRUE(eventually([&] { return test::readFile(typed) == start + "你好"; }))
        << "the window has " << test::readFile(typed);
    const std::string before = test::readFile(typed);

    openPanel(focusLog);
    ASSERT_NO_FATAL_FAILURE(chooseEngine());
    session.keys({"text:nihao", "space"});
    if (!gnome()) {
        EXPECT_TRUE(session.focused("org.tavelo.Tavelo")) << "the commit picked or hid the panel";
    }
    // The entry the query found, not the newest: the commit filtered.
    session.keys({"Return"});
    EXPECT_TRUE(eventually([&] { return test::readFile(typed) == before + text; }))
        << "the window has " << test::readFile(typed) << "; the clipboard " << session.paste();
}

INSTANTIATE_TEST_SUITE_P(Debian, WaylandInputMethodTest,
                         ::testing::Values(Compositor::KWin, Compositor::Sway, Compositor::Gnome),
                         [](const auto& info) { return WaylandSession::name(info.param); });

// The desktops whose clipboard Tavelo watches through data-control, KWin and sway listening on
// sockets not named wayland-0. Tavelo is told of it by its path, or by a name in its own runtime
// folder (a link there): either way, the helpers that Debian's password tools start for that
// display are known as the tool's, and their copies are never recorded; ordinary copies through the
// same helper are.
class DataControlEndToEndTest : public WaylandEndToEndTest {};

TEST_P(DataControlEndToEndTest, CopiesOfPasswordToolsAreNeverRecordedWhateverTheSocketIsCalled) {
    using Tools = test::PasswordTools;
    Tools tools;
    const fs::path socket = session.environment().at("WAYLAND_DISPLAY");
    // labwc names its first socket itself (wayland-0); Tavelo is still told another name below.
    if (GetParam() != Compositor::Labwc) {
        ASSERT_NE(socket.filename(), "wayland-0");
    }
    fs::create_symlink(socket, home / "runtime" / "wayland-7");
    const std::pair<std::string, std::string> displays[] = {{"by path", socket.string()},
                                                            {"by name", "wayland-7"}};
    int ordinary = 0;
    const auto copyOrdinary = [&](Tools::Launch launch) {
        const std::string text = "ordinaria " + std::to_string(++ordinary);
        auto helper = tools.copyWithHelper(text, launch, session.environment());
        EXPECT_TRUE(eventually([&] { return stored("\"" + text + "\""); }, 10s))
            << text << " not in " << store() << tavelo->errors();
        return helper;
    };
    for (const auto& [what, display] : displays) {
        tavelo.reset();
        startTavelo({{"WAYLAND_DISPLAY", display}});
        copyAndWaitRecorded("vigilando " + what, "\"vigilando " + what + "\"");
        for (const auto tool : Tools::kTools) {
            for (const auto launch : {Tools::Launch::ShellJob, Tools::Launch::WrapperScript}) {
                SCOPED_TRACE(what + ", " + test::name(tool) + ", " + test::name(launch));
                auto helper = copyOrdinary(launch);
                auto password = tools.copyPassword(tool, launch, session.environment());
                const std::string secret = Tools::secret(tool);
                ASSERT_TRUE(eventually([&] { return session.paste() == secret; }, 20s))
                    << session.paste() << password->errors();
                // The next copy is recorded only once this one has been looked at. The tool is
                // gone by then: while it runs, a copy through a helper whose shell has gone is
                // doubt, kept out, and so, at times, is one made as the tool's own helper ends.
                password.reset();
                const std::string next = "siguiente " + std::to_string(ordinary);
                auto after = startOwner({}, next);
                EXPECT_TRUE(eventually([&] { return stored("\"" + next + "\""); }, 10s))
                    << next << " not in " << store() << tavelo->errors();
                EXPECT_EQ(store().find(secret), std::string::npos) << store() << tavelo->errors();
            }
        }
    }
}

// A program that takes and lets go of the clipboard two thousand times a second: Tavelo answers
// the command line throughout, and records the copy made once it stops. (A client that falls
// behind what the compositor tells it is dropped: the release build keeps up; the tests' build,
// slower, may be dropped and connect again, which the next test forces.)
TEST_P(DataControlEndToEndTest, OwnershipChangingThousandsOfTimesASecondHoldsNoCommandBack) {
    copyAndWaitRecorded("antes del vaiv\u00e9n", "\"antes del vaiv\u00e9n\"");
    Process flapping({WAYLAND_OWNER_BINARY, "--flap", "2000", "3"}, session.environment());
    ASSERT_TRUE(
        eventually([&] { return flapping.output().starts_with("ready"); }, test::kColdStart))
        << flapping.errors();
    int answered = 0;
    while (flapping.running()) {
        for (const char* command : {"--toggle", "--list"}) {
            Process client({TAVELO_BINARY, command}, environment());
            EXPECT_EQ(client.wait(test::kColdStart), 0) << command << ": " << client.errors();
            ++answered;
        }
    }
    EXPECT_GE(answered, 4) << flapping.output();
    copyAndWaitRecorded("tras el vaiv\u00e9n", "\"tras el vaiv\u00e9n\"");
}

// The losing order forced: while Tavelo stands still, a program flaps the clipboard until the
// compositor drops Tavelo's connection, which can no longer take what it is sent. Running again,
// Tavelo says so, connects again, and records the next copy. Each flap offers many types, so that
// what Tavelo is sent outgrows what a compositor keeps for a client that does not read (1 MiB on
// KWin 6 and sway 1.11, 4 KiB before) within the first second, however busy the machine.
TEST_P(DataControlEndToEndTest, AConnectionTheCompositorDropsIsSaidAndMended) {
    copyAndWaitRecorded("antes", "\"antes\"");
    ASSERT_EQ(::kill(tavelo->pid(), SIGSTOP), 0);
    std::vector<std::string> flap = {WAYLAND_OWNER_BINARY, "--flap", "2000", "2"};
    for (int i = 0; i < 40; ++i) {
        flap.insert(flap.begin() + 1,
                    {"--type", "application/x-tipo-de-prueba-bastante-largo-" + std::to_string(i)});
    }
    Process flapping(flap, session.environment());
    EXPECT_EQ(flapping.wait(test::kColdStart), 0) << flapping.errors();
    ASSERT_EQ(::kill(tavelo->pid(), SIGCONT), 0);
    EXPECT_TRUE(eventually(
        [&] {
            const auto log = tavelo->errors();
            return log.find("dropped Tavelo's Wayland connection") != std::string::npos &&
                   log.find("Connected to the compositor again") != std::string::npos;
        },
        10s))
        << tavelo->errors();
    copyAndWaitRecorded("despu\u00e9s de volver", "\"despu\u00e9s de volver\"");
}

// Klipper as Plasma 5 runs it on Wayland (Debian 12 has it as a program of its own; from 13 on it
// lives in Plasma's shell): once wl-copy ends, it offers the password it recorded again, as the
// restore of a clipboard its owner left empty.
TEST_P(DataControlEndToEndTest, APasswordKlipperOffersAgainIsNeverRecorded) {
    const auto klipperProgram = test::klipperProgram();
    if (GetParam() != Compositor::KWin || !klipperProgram) {
        GTEST_SKIP() << "Klipper runs on its own beside KWin on Debian 12 only";
    }
    auto environment = session.environment();
    environment.insert({{"HOME", (home / "klipper").string()},
                        {"XDG_CONFIG_HOME", (home / "klipper" / "config").string()},
                        {"QT_QPA_PLATFORM", "wayland"}});
    fs::create_directories(home / "klipper");
    Process klipper({klipperProgram->string()}, environment);
    // It watches once it offers again what a source that went away had offered.
    ASSERT_TRUE(eventually(
        [&] {
            auto owner = startOwner({}, "listo");
            std::this_thread::sleep_for(500ms);
            owner.reset();
            return eventually([&] { return session.paste() == "listo"; }, 1s);
        },
        20s))
        << klipper.errors();
    using Tools = test::PasswordTools;
    Tools tools;
    int after = 0;
    for (const auto tool : Tools::kTools) {
        SCOPED_TRACE(test::name(tool));
        const std::string secret = Tools::secret(tool);
        auto password = tools.copyPassword(tool, Tools::Launch::ShellJob, session.environment());
        ASSERT_TRUE(eventually([&] { return session.paste() == secret; }, 20s))
            << session.paste() << password->errors();
        std::this_thread::sleep_for(500ms);  // as long as a user takes to paste it
        password.reset();
        EXPECT_TRUE(eventually([&] { return session.paste() == secret; }, 5s))
            << "Klipper offered " << session.paste();
        const std::string next = "despu\u00e9s " + std::to_string(++after);
        copyAndWaitRecorded(next, "\"" + next + "\"");
        EXPECT_EQ(store().find(secret), std::string::npos) << store() << tavelo->errors();
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, DataControlEndToEndTest,
                         ::testing::Values(Compositor::KWin, Compositor::Sway, Compositor::Labwc),
                         [](const auto& info) { return WaylandSession::name(info.param); });

// What only KDE's shortcut service does: the hot key is an action of Tavelo's in it, pressed
// by the service (as KWin does on the keys) and bound anew by the user in the desktop's
// settings (as System Settings does, with the service's foreign-shortcut call).
class KWinEndToEndTest : public WaylandEndToEndTest {};

TEST_P(KWinEndToEndTest, TheHotKeyIsHeldByTheShortcutServiceAndTheUsersBindingStays) {
    const auto service = [&](std::vector<std::string> call) {
        return session.callOnBus("org.kde.kglobalaccel", std::move(call));
    };
    const std::string action = "array:string:tavelo,toggle-panel,Tavelo,Mostrar historial";
    const auto keys = [&] {
        return service({"/kglobalaccel", "org.kde.KGlobalAccel.shortcutKeys", action}).output;
    };
    const std::string superCtrlV = "int32 335544406";  // Qt's Meta+Ctrl+V
    const std::string superAltH = "int32 402653256";   // Meta+Alt+H
    EXPECT_TRUE(eventually([&] { return keys().find(superCtrlV) != std::string::npos; })) << keys();
    // Tavelo listens for presses once its keys are set: the panel opening tells it has.
    const auto pressOpensThePanel = [&] {
        const auto press =
            service({"/component/tavelo", "org.kde.kglobalaccel.Component.invokeShortcut",
                     "string:toggle-panel"});
        return press.status == 0 &&
               eventually([&] { return session.focused("org.tavelo.Tavelo"); }, 2s);
    };
    EXPECT_TRUE(eventually(pressOpensThePanel)) << tavelo->errors();

    ASSERT_EQ(service({"/kglobalaccel", "org.kde.KGlobalAccel.setForeignShortcut", action,
                       "array:int32:402653256"})
                  .status,
              0);
    for (int start = 0; start < 2; ++start) {
        tavelo.reset();
        startTavelo();
        EXPECT_TRUE(eventually(pressOpensThePanel)) << tavelo->errors();
        EXPECT_NE(keys().find(superAltH), std::string::npos) << keys();
        EXPECT_EQ(keys().find(superCtrlV), std::string::npos) << keys();
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, KWinEndToEndTest, ::testing::Values(Compositor::KWin),
                         [](const auto&) { return "KWin"; });

// What only GNOME has.
class GnomeEndToEndTest : public WaylandEndToEndTest {
protected:
    static constexpr const char* kOfferTitle = "Extensión de Tavelo para GNOME";
    // The notifications the shell shows, as the tests' extension lists them.
    std::string notifications() {
        return session
            .callOnBus("org.tavelo.TestShell",
                       {"/org/tavelo/TestShell", "org.tavelo.TestShell.Notifications"})
            .output;
    }
    // Clicks `action` on the offer to turn the extension on.
    void answerOffer(const std::string& action) {
        ASSERT_TRUE(
            eventually([&] { return notifications().find(kOfferTitle) != std::string::npos; }, 20s))
            << notifications() << tavelo->errors();
        const auto chosen =
            session.callOnBus("org.tavelo.TestShell",
                              {"/org/tavelo/TestShell", "org.tavelo.TestShell.ChooseInNotification",
                               std::string("string:") + kOfferTitle, "string:" + action});
        ASSERT_NE(chosen.output.find("true"), std::string::npos) << chosen.output;
    }
    std::string shellSetting(const std::string& key) {
        return test::run({"gsettings", "get", "org.gnome.shell", key}, environment()).output;
    }
    bool extensionServes() {
        return session
                   .callOnBus("org.freedesktop.DBus",
                              {"/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                               "string:org.tavelo.Tavelo.Shell"})
                   .output.find("true") != std::string::npos;
    }
};

// Where the extension is installed but off, Tavelo offers to turn it on, in a notification of
// the shell's; a yes turns it on through the shell, and Tavelo goes on through it at once.
TEST_P(GnomeEndToEndTest, TheExtensionIsOfferedAndAYesTurnsItOn) {
    ASSERT_TRUE(
        eventually([&] { return notifications().find(kOfferTitle) != std::string::npos; }, 20s))
        << notifications() << tavelo->errors();
    EXPECT_NE(notifications().find(
                  "|Con ella, Tavelo pega sin compartir la pantalla, abre el historial con "
                  "Super+Ctrl+V y muestra su menú en la barra superior. ¿La activo?"
                  "|Activar|No, gracias"),
              std::string::npos)
        << notifications();
    EXPECT_FALSE(extensionServes()) << "turned on before the user chose";
    answerOffer("Activar");
    EXPECT_TRUE(eventually([&] { return extensionServes(); }, 10s));
    EXPECT_NE(shellSetting("enabled-extensions").find("tavelo@tavelo.org"), std::string::npos)
        << shellSetting("enabled-extensions");
    EXPECT_TRUE(eventually([&] {
        return tavelo->errors().find("goes on through it") != std::string::npos;
    })) << tavelo->errors();
    copyAndWaitRecorded("con la extensión", "\"con la extensión\"");
}

// A no is kept where GNOME keeps it, the shell's list of disabled extensions: the extension stays
// off, and no later start offers it again.
TEST_P(GnomeEndToEndTest, AfterANoTheExtensionStaysOffAndIsNotOfferedAgain) {
    answerOffer("No, gracias");
    EXPECT_TRUE(eventually([&] {
        return shellSetting("disabled-extensions").find("tavelo@tavelo.org") != std::string::npos;
    })) << shellSetting("disabled-extensions");
    EXPECT_EQ(shellSetting("enabled-extensions").find("tavelo@tavelo.org"), std::string::npos);
    tavelo.reset();
    startTavelo();
    copyAndWaitRecorded("sin preguntar", "\"sin preguntar\"");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(notifications().find(kOfferTitle), std::string::npos) << notifications();
    EXPECT_FALSE(extensionServes());
}

// Installed while the shell runs (a package installed during the session), the extension is
// not loaded until the next login: the offer says so, and a yes puts it on the shell's list of
// enabled extensions for then. Tavelo goes on without it meanwhile.
class GnomeExtensionInstalledLaterTest : public GnomeEndToEndTest {
protected:
    void SetUp() override {
        if (!session.installed()) {
            GTEST_SKIP() << "this Debian suite has no GNOME Shell";
        }
        // Gone from the shell, through its own interface, then back on disk only.
        const auto removed = session.callOnBus(
            "org.gnome.Shell", {"/org/gnome/Shell", "org.gnome.Shell.Extensions.UninstallExtension",
                                "string:tavelo@tavelo.org"});
        ASSERT_NE(removed.output.find("true"), std::string::npos) << removed.output;
        const fs::path folder = fs::path(session.environment().at("HOME")) / ".local" / "share" /
                                "gnome-shell" / "extensions" / "tavelo@tavelo.org";
        fs::create_directories(folder);
        fs::copy(TAVELO_SHELL_EXTENSION, folder, fs::copy_options::recursive);
        GnomeEndToEndTest::SetUp();
    }
};

TEST_P(GnomeExtensionInstalledLaterTest, TheOfferSaysItIsOnFromTheNextLoginAndAYesListsIt) {
    ASSERT_TRUE(
        eventually([&] { return notifications().find(kOfferTitle) != std::string::npos; }, 20s))
        << notifications() << tavelo->errors();
    EXPECT_NE(notifications().find("en la barra superior. Se activar\u00e1 al volver a iniciar "
                                   "sesi\u00f3n. \u00bfLa activo?|Activar|No, gracias"),
              std::string::npos)
        << notifications();
    answerOffer("Activar");
    EXPECT_TRUE(eventually([&] {
        return shellSetting("enabled-extensions").find("tavelo@tavelo.org") != std::string::npos;
    })) << shellSetting("enabled-extensions");
    EXPECT_TRUE(eventually([&] {
        return tavelo->errors().find("turned on from the next login") != std::string::npos;
    })) << tavelo->errors();
    EXPECT_FALSE(extensionServes()) << "not loaded, it cannot run before the next login";
    copyAndWaitRecorded("hasta la pr\u00f3xima sesi\u00f3n",
                        "\"hasta la pr\u00f3xima sesi\u00f3n\"");
}

TEST_P(GnomeEndToEndTest, TheHotKeyIsACustomShortcutNeverPutOverTheUsers) {
    const std::string schema = "org.gnome.settings-daemon.plugins.media-keys";
    const std::string own =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavelo/";
    const std::string mine =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
    const auto get = [&](const std::string& path, const std::string& key) {
        return test::run({"gsettings", "get", schema + ".custom-keybinding:" + path, key},
                         environment())
            .output;
    };
    const auto list = [&] {
        return test::run({"gsettings", "get", schema, "custom-keybindings"}, environment()).output;
    };
    EXPECT_TRUE(eventually([&] { return list().find(own) != std::string::npos; })) << list();
    EXPECT_EQ(get(own, "binding"), "'<Super><Control>v'\n");
    EXPECT_EQ(get(own, "command"), "\"'" TAVELO_BINARY "' --toggle\"\n");

    // A user who has other plans for those keys keeps them.
    tavelo.reset();
    const auto set = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "gsettings");
        ASSERT_EQ(test::run(arguments, environment()).status, 0);
    };
    set({"set", schema, "custom-keybindings", "['" + mine + "']"});
    set({"set", schema + ".custom-keybinding:" + mine, "name", "Calculadora"});
    set({"set", schema + ".custom-keybinding:" + mine, "command", "gnome-calculator"});
    set({"set", schema + ".custom-keybinding:" + mine, "binding", "<Primary><Super>v"});
    startTavelo();
    EXPECT_TRUE(eventually([&] {
        return tavelo->errors().find("Calculadora") != std::string::npos;
    })) << tavelo->errors();
    EXPECT_EQ(list(), "['" + mine + "']\n");
    EXPECT_EQ(get(mine, "command"), "'gnome-calculator'\n");
}

TEST_P(GnomeEndToEndTest, WithTheAppIndicatorExtensionTheTrayItemAppearsAndItsMenuWorks) {
    // Without it there is no tray: the one line says where the commands are, and the toolkit
    // is not left to complain.
    ASSERT_TRUE(eventually([&] {
        return tavelo->errors().find("No system tray is available") != std::string::npos;
    })) << tavelo->errors();
    EXPECT_NE(tavelo->errors().find("Shift+F10"), std::string::npos) << tavelo->errors();
    EXPECT_EQ(tavelo->errors().find("systemTrayWindowChanged"), std::string::npos)
        << tavelo->errors();

    // Debian's extension, enabled as the user's extension settings do.
    std::string extension;
    for (const auto& entry : fs::directory_iterator("/usr/share/gnome-shell/extensions")) {
        if (entry.path().filename().string().find("appindicator") != std::string::npos) {
            extension = entry.path().filename();
        }
    }
    ASSERT_FALSE(extension.empty()) << "gnome-shell-extension-appindicator is not installed";
    session.enableExtension(extension);
    const auto call = [&](const std::string& destination, const std::string& path,
                          std::vector<std::string> method) {
        std::vector<std::string> argv{"gdbus",     "call",          "--session", "--dest",
                                      destination, "--object-path", path,        "--method"};
        argv.insert(argv.end(), method.begin(), method.end());
        return test::run(argv, environment());
    };
    const auto watcher = [&](const std::string& property) {
        return call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    {"org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                     property})
            .output;
    };
    ASSERT_TRUE(eventually(
        [&] { return watcher("IsStatusNotifierHostRegistered").find("true") != std::string::npos; },
        20s))
        << "the extension hosts no tray items";

    tavelo.reset();
    startTavelo();
    // The item as the extension's watcher lists it: the bus name of Tavelo's connection, and
    // "@" and the item's object path where it is not the usual one (GNOME 43's version always
    // names it).
    std::smatch item;
    std::string items;
    ASSERT_TRUE(eventually([&] {
        items = watcher("RegisteredStatusNotifierItems");
        return std::regex_search(items, item, std::regex("'(:[0-9.]+)(@(/[^']*))?'"));
    })) << items
        << tavelo->errors();
    const std::string service = item[1];
    const std::string itemPath = item[3].matched ? item[3].str() : "/StatusNotifierItem";
    const auto property = [&](const std::string& name) {
        return call(service, itemPath,
                    {"org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name})
            .output;
    };
    EXPECT_NE(property("ToolTip").find("Tavelo"), std::string::npos) << property("ToolTip");
    std::smatch menuPath;
    const std::string menu = property("Menu");
    ASSERT_TRUE(std::regex_search(menu, menuPath, std::regex("objectpath '([^']+)'"))) << menu;

    // The menu as the extension reads it, and a click on "Limpiar historial" as it sends one.
    copyAndWaitRecorded("para borrar", "\"para borrar\"");
    const std::string layout =
        call(service, menuPath[1], {"com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []"})
            .output;
    for (const char* label :
         {"Tavelo ", "Limpiar historial", "Abrir al iniciar sesi\u00f3n", "Salir de Tavelo"}) {
        EXPECT_NE(layout.find(label), std::string::npos) << label << " in " << layout;
    }
    std::smatch clear;
    ASSERT_TRUE(std::regex_search(
        layout, clear, std::regex("\\(([0-9]+), \\{[^}]*'label': <'Limpiar historial'>")))
        << layout;
    ASSERT_EQ(call(service, menuPath[1],
                   {"com.canonical.dbusmenu.Event", clear[1], "clicked", "<0>", "0"})
                  .status,
              0);
    EXPECT_TRUE(eventually([&] { return stored("\"clipHistory\": []"); })) << store();
}

// Weston lets no program watch the clipboard: Tavelo runs through the X server beside it where
// there is one, and where there is none it says what is missing and ends.
TEST(CompositorWithoutDataControlTest, TaveloRunsThroughXOrNamesWhatIsMissing) {
    const fs::path folder = test::makeTemporaryDirectory();
    ::chmod(folder.c_str(), 0700);
    Process weston({"env", "-i", "XDG_RUNTIME_DIR=" + folder.string(), "weston",
                    "--backend=headless-backend.so", "--shell=kiosk-shell.so", "--socket=wayland-w",
                    "--idle-time=0"});
    ASSERT_TRUE(eventually([&] { return fs::exists(folder / "wayland-w.lock"); }, test::kColdStart))
        << weston.errors();
    test::XServer x;
    struct Case {
        std::string display;
        std::optional<int> status;  // none: still running
        std::string said;
    };
    const Case cases[] = {
        {"", 1,
         "tavelo: Este compositor Wayland no deja a ning\u00fan programa ver el portapapeles (no "
         "ofrece data-control) y no hay servidor X por el que ir (DISPLAY sin definir).\n"},
        {x.display(), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        fs::create_directories(folder / "home" / "runtime");
        ::chmod((folder / "home" / "runtime").c_str(), 0700);
        auto environment = x.environment();
        environment["DISPLAY"] = c.display;
        environment["WAYLAND_DISPLAY"] = (folder / "wayland-w").string();
        environment["HOME"] = (folder / "home").string();
        environment["XDG_CONFIG_HOME"] = (folder / "home" / "config").string();
        environment["XDG_RUNTIME_DIR"] = (folder / "home" / "runtime").string();
        Process tavelo({TAVELO_BINARY}, environment);
        if (c.status) {
            EXPECT_EQ(tavelo.wait(test::kColdStart), c.status);
            EXPECT_EQ(tavelo.errors(), c.said);
        } else {
            EXPECT_TRUE(eventually([&] {
                return fs::exists(folder / "home" / "runtime" / "tavelo.socket");
            })) << tavelo.errors();
            EXPECT_TRUE(tavelo.running()) << tavelo.errors();
        }
    }
    fs::remove_all(folder);
}

// Without Tavelo's extension the paste borrows a remote desktop session, which GNOME shows as
// screen sharing: only around a paste, never while Tavelo waits.
TEST_P(GnomeEndToEndTest, TheSharingIndicatorShowsOnlyAroundAPaste) {
    EXPECT_TRUE(eventually([&] {
        return tavelo->errors().find(
                   "--method org.gnome.Shell.Extensions.EnableExtension "
                   "tavelo@tavelo.org'") != std::string::npos;
    })) << tavelo->errors();
    const fs::path typed = home / "typed.txt";
    const fs::path focusLog = home / "focus.log";
    const auto window = startTextWindow(typed, focusLog);
    ASSERT_TRUE(window);
    copyAndWaitRecorded("compartido", "\"compartido\"");
    EXPECT_TRUE(session.connectedToXServer(tavelo->pid()))
        << "without the extension the clipboard is Xwayland's";
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(session.sharingIndicatorShown()) << "while Tavelo waits";
    openPanel(focusLog);
    EXPECT_FALSE(session.sharingIndicatorShown()) << "while the panel is open";
    session.keys({"Return"});
    ASSERT_TRUE(eventually([&] {
        return test::readFile(typed).find("compartido") != std::string::npos;
    })) << test::readFile(typed);
    const auto pasted = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return !session.sharingIndicatorShown(); }, 30s))
        << "the indicator stays after the paste";
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - pasted);
    RecordProperty("indicator_after_paste_ms", static_cast<int>(shown.count()));
    std::cout << "The sharing indicator went out " << shown.count() << " ms after the paste\n";
}

// GNOME with Tavelo's shell extension, as Tavelo asks its users to run it: the shell watches
// the clipboard, types the paste and holds the hot key, for this Tavelo alone. The session runs
// IBus as every GNOME session does.
class GnomeShellExtensionTest : public WaylandEndToEndTest {
protected:
    // Picks entry `query` into the window that writes `typed`, and expects the whole text there
    // after what was there before; no indicator at any step.
    void pickInto(const fs::path& typed, const fs::path& focusLog, const std::string& query,
                  const std::string& text) {
        const std::string before = test::readFile(typed);
        openPanel(focusLog);
        EXPECT_FALSE(session.sharingIndicatorShown()) << "while the panel is open";
        session.keys({"text:" + query, "Return"});
        EXPECT_TRUE(eventually([&] { return test::readFile(typed) == before + text; }))
            << "after " << before.size() << " bytes: " << test::readFile(typed);
        EXPECT_FALSE(session.sharingIndicatorShown()) << "after the paste";
    }
    // Turns Tavelo's extension off ("DisableExtension") or on ("EnableExtension") as the README
    // and Tavelo's start line say, through the shell's own interface: Debian 12's GNOME has no
    // gjs for gnome-extensions.
    void turnExtension(const std::string& method) {
        Process call({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                      "/org/gnome/Shell", "--method", "org.gnome.Shell.Extensions." + method,
                      "tavelo@tavelo.org"},
                     environment());
        ASSERT_EQ(call.wait(10s), 0) << method << ": " << call.errors();
        EXPECT_EQ(call.output(), "(true,)\n") << method;
    }
    // A window's focus log tells it has the keyboard: its last line is "in …".
    static bool hasKeyboard(const fs::path& focusLog) {
        const std::string log = test::readFile(focusLog);
        const auto lastLine = log.rfind('\n', log.size() < 2 ? 0 : log.size() - 2);
        return log.compare(lastLine == std::string::npos ? 0 : lastLine + 1, 3, "in ") == 0;
    }
};

// A shell started as a systemd unit starts Xwayland for its first X client; a headless one
// starts it at once. Either way Tavelo is none of its clients.
TEST_P(GnomeShellExtensionTest, RecordsWithoutAnXConnectionAndNothingLightsTheSharingIndicator) {
    EXPECT_FALSE(session.sharingIndicatorShown()) << "while Tavelo waits";
    copyAndWaitRecorded("sin servidor X", "\"sin servidor X\"");
    EXPECT_FALSE(session.connectedToXServer(tavelo->pid())) << "Tavelo is a client of Xwayland";
    EXPECT_EQ(tavelo->errors().find("not enabled"), std::string::npos) << tavelo->errors();
    EXPECT_FALSE(session.sharingIndicatorShown()) << "after a copy";
}

// A text past the entry limit is not recorded: Tavelo stops reading it, and the shell writing
// it, where the limit is reached. The copies on both sides of it are recorded.
TEST_P(GnomeShellExtensionTest, ATextPastTheLimitIsNotRecordedAndTheCopiesAroundItAre) {
    copyAndWaitRecorded("antes del grande", "\"antes del grande\"");
    Process large({"sh", "-c", "head -c 7340032 /dev/zero | tr '\\0' g | wl-copy"},
                  session.environment());
    EXPECT_EQ(large.wait(20s), 0) << large.errors();
    EXPECT_TRUE(eventually(
        [&] { return tavelo->errors().find("entries are limited to") != std::string::npos; }, 20s))
        << tavelo->errors();
    copyAndWaitRecorded("despu\u00e9s del grande", "\"despu\u00e9s del grande\"");
    EXPECT_EQ(store().find("gggg"), std::string::npos);
    EXPECT_TRUE(stored("\"antes del grande\""));
    // Read no further than one byte past the limit, not the whole 7 MiB.
    EXPECT_EQ(tavelo->errors().find("of 7.0 MiB"), std::string::npos) << tavelo->errors();
}

// The shell's own keeper reads every copy as it is made, and xclip serves one reader at a time,
// dropping the request of any other meanwhile: large copies of X11 programs (xclip, a GTK 3
// program), read after it, are recorded whole, as those of Wayland programs are.
TEST_P(GnomeShellExtensionTest, LargeCopiesOfX11AndWaylandProgramsAreRecordedWhole) {
    struct Maker {
        const char* name;
        std::function<std::unique_ptr<Process>(const fs::path&)> copy;
    };
    auto x11 = session.environment();
    x11.erase("WAYLAND_DISPLAY");
    x11["GDK_BACKEND"] = "x11";
    const Maker makers[] = {
        {"xclip",
         [&](const fs::path& file) {
             return std::make_unique<Process>(
                 std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard",
                                          file.string()},
                 x11);
         }},
        {"GTK 3 on Xwayland",
         [&](const fs::path& file) {
             return std::make_unique<Process>(
                 std::vector<std::string>{"python3", GTK_COPY_SCRIPT, file.string()}, x11);
         }},
        {"wl-copy",
         [&](const fs::path& file) {
             return std::make_unique<Process>(
                 std::vector<std::string>{"sh", "-c", "exec wl-copy --foreground < \"$1\"", "copy",
                                          file.string()},
                 session.environment());
         }},
    };
    const fs::path file = home / "text";
    for (const auto& maker : makers) {
        for (const std::size_t size : {256u << 10, 1u << 20, 4u << 20, (6u << 20) - 64}) {
            const std::string what = std::string(maker.name) + ", " + std::to_string(size);
            SCOPED_TRACE(what);
            const std::string text = test::largeText(what, size);
            test::writeFile(file, text);
            const auto started = std::chrono::steady_clock::now();
            auto copier = maker.copy(file);
            std::vector<std::string> history;
            EXPECT_TRUE(eventually(
                [&] {
                    history = entries();
                    return !history.empty() && history.front() == text;
                },
                10s))
                << "the newest entry: "
                << (history.empty() ? "none" : std::to_string(history.front().size()) + " bytes")
                << tavelo->errors();
            // Reported, not asserted: the time is the benchmarks'.
            std::printf(
                "%s: recorded after %lld ms\n", what.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
        }
    }
}

// Debian's keepassxc-cli and pass hand their password to wl-copy, which marks nothing: the
// shell names no process either, so the helpers running now tell, as on the other desktops.
TEST_P(GnomeShellExtensionTest, CopiesOfPasswordToolsAreNeverRecorded) {
    test::PasswordTools tools;
    const auto waylandOnly = [&] {
        auto environment = session.environment();
        environment.erase("DISPLAY");
        return environment;
    }();
    int ordinary = 0;
    for (const auto tool : test::PasswordTools::kTools) {
        for (const auto launch :
             {test::PasswordTools::Launch::ShellJob, test::PasswordTools::Launch::WrapperScript}) {
            SCOPED_TRACE(std::string(test::name(tool)) + ", " + test::name(launch));
            const std::string text = "ordinaria " + std::to_string(++ordinary);
            auto helper = tools.copyWithHelper(text, launch, waylandOnly);
            ASSERT_TRUE(eventually([&] { return stored("\"" + text + "\""); }, 10s)) << store();
            auto password = tools.copyPassword(tool, launch, waylandOnly);
            const std::string secret = test::PasswordTools::secret(tool);
            ASSERT_TRUE(eventually([&] { return session.paste() == secret; }, 20s))
                << session.paste() << password->errors();
            for (int t = 0; t < 150; ++t) {
                if (store().find(secret) != std::string::npos) {
                    std::cerr << "SECRET at " << t * 100 << " ms after paste; ps:\n"
                              << test::run({"ps", "-eo", "pid,ppid,pgid,sid,args"}).output;
                    break;
                }
                std::this_thread::sleep_for(100ms);
            }
            EXPECT_EQ(store().find(secret), std::string::npos) << store() << tavelo->errors();
        }
    }
}

TEST_P(GnomeShellExtensionTest, PicksArriveWholeInGtkAndX11WindowsAlsoUnderLoad) {
    const std::string texts[] = {"alfa \u00f1and\u00fa", "beta \u6771\u4eac", "gamma\nsegunda"};
    const std::string stored[] = {"\"alfa \u00f1and\u00fa\"", "\"beta \u6771\u4eac\"",
                                  "\"gamma\\nsegunda\""};
    const std::string queries[] = {"alfa", "beta", "gamma"};
    // The receiving window: GTK on Wayland, GNOME's own toolkit, which meets the input method
    // through the compositor; Qt's text window through Xwayland.
    const bool gtkOnWayland[] = {true, false};
    int pick = 0;
    for (const bool gtk : gtkOnWayland) {
        SCOPED_TRACE(gtk ? "GTK on Wayland" : "Qt on X11");
        const fs::path typed = home / (std::to_string(pick) + "-typed.txt");
        const fs::path focusLog = home / (std::to_string(pick) + "-focus.log");
        auto windowEnvironment = session.environment();
        std::vector<std::string> command{"/usr/bin/python3", GTK_TEXT_WINDOW_SCRIPT};
        if (!gtk) {
            windowEnvironment["QT_QPA_PLATFORM"] = "xcb";
            command = {TEXT_WINDOW_BINARY};
        }
        command.insert(command.end(), {typed, focusLog});
        Process window(command, windowEnvironment);
        ASSERT_TRUE(eventually([&] { return hasKeyboard(focusLog); }, 20s)) << window.errors();
        session.keys({"x"});
        ASSERT_TRUE(eventually([&] { return test::readFile(typed) == "x"; })) << window.errors();
        for (int i = 0; i < 3; ++i) {
            copyAndWaitRecorded(texts[i], stored[i]);
        }
        for (int round = 0; round < 10; ++round, ++pick) {
            // Half of them with both cores busy.
            std::vector<std::unique_ptr<Process>> hogs;
            if (round % 2 == 1) {
                for (int core = 0; core < 2; ++core) {
                    hogs.push_back(std::make_unique<Process>(
                        std::vector<std::string>{"sh", "-c", "while :; do :; done"}));
                }
            }
            pickInto(typed, focusLog, queries[round % 3], texts[round % 3]);
        }
    }
    EXPECT_EQ(pick, 20);
}

// The shell names the focused program: a terminal gets its own paste key, here xterm's
// Shift+Insert with the pick on the primary selection too.
TEST_P(GnomeShellExtensionTest, APickArrivesWholeInTheProgramRunningInATerminal) {
    const fs::path typed = home / "typed.txt";
    Process terminal({"xterm", "-e", "sh", "-c", "cat > '" + typed.string() + "'"},
                     session.environment());
    const auto focused = [&] {
        return session
            .callOnBus("org.tavelo.TestShell",
                       {"/org/tavelo/TestShell", "org.tavelo.TestShell.FocusedWindow"})
            .output;
    };
    ASSERT_TRUE(eventually([&] { return focused().find("XTerm") != std::string::npos; }, 20s))
        << focused() << terminal.errors();
    const std::string text = "l\u00ednea uno \u00f1\nzwei \u2014 \u6771\u4eac\n";
    copyAndWaitRecorded(text, "\"l\u00ednea uno \u00f1\\nzwei \u2014 \u6771\u4eac\\n\"");
    copyAndWaitRecorded("otra", "\"otra\"");
    session.keys({"super+ctrl+v"});
    ASSERT_TRUE(eventually([&] { return focused().find("XTerm") == std::string::npos; }))
        << "the panel took the keyboard";
    session.keys({"text:zwei", "Return"});
    EXPECT_TRUE(eventually([&] { return test::readFile(typed) == text; })) << test::readFile(typed);
}

TEST_P(GnomeShellExtensionTest, ItServesTheRegisteredTaveloAloneAndLogsWhatItRefuses) {
    copyAndWaitRecorded("privado", "\"privado\"");
    const auto callAsAnotherProgram = [&](const std::string& method,
                                          std::vector<std::string> arguments) {
        std::vector<std::string> call{"gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      "org.tavelo.Tavelo.Shell",
                                      "--object-path",
                                      "/org/tavelo/Tavelo/Shell",
                                      "--method",
                                      "org.tavelo.Tavelo.Shell." + method};
        call.insert(call.end(), arguments.begin(), arguments.end());
        return test::run(call, environment());
    };
    const std::pair<std::string, std::vector<std::string>> requests[] = {
        {"PressKeys", {"[118]"}},     {"ReadText", {"1", "text/plain;charset=utf-8", "0"}},
        {"SetText", {"ajeno"}},       {"FocusedWindow", {}},
        {"GrabHotKey", {"<Super>x"}}, {"Register", {}},
    };
    for (const auto& [method, arguments] : requests) {
        const auto answer = callAsAnotherProgram(method, arguments);
        EXPECT_NE(answer.status, 0) << method << ": " << answer.output;
        EXPECT_TRUE(eventually([&, method = method] {
            return session.compositorLog().find("Tavelo: refused " + method + " from") !=
                   std::string::npos;
        })) << method;
    }
    // Once Tavelo has gone, the extension still answers only its program.
    tavelo.reset();
    EXPECT_NE(callAsAnotherProgram("Register", {}).status, 0);
    EXPECT_NE(session.compositorLog().find("it runs "), std::string::npos)
        << session.compositorLog();
    EXPECT_EQ(session.compositorLog().find("privado"), std::string::npos);
}

// A Tavelo that the extension does not serve (built or installed elsewhere, say beside the
// package) goes on without it, as where it is not enabled, and says why once.
TEST_P(GnomeShellExtensionTest, ATaveloItDoesNotServeGoesOnWithoutItAndSaysWhyOnce) {
    tavelo.reset();
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere / "bin");
    fs::copy_file(TAVELO_BINARY, elsewhere / "bin" / "tavelo");
    fs::create_directory_symlink(fs::path(TAVELO_BINARY).parent_path().parent_path() / "lib",
                                 elsewhere / "lib");
    const std::string program = (elsewhere / "bin" / "tavelo").string();
    startTavelo({}, program);
    const std::string why = "does not serve this program";
    ASSERT_TRUE(eventually([&] { return tavelo->errors().find(why) != std::string::npos; }))
        << tavelo->errors();
    // The route without it: the clipboard of Xwayland, the custom shortcut, a tray item.
    copyAndWaitRecorded("sin la extensión", "\"sin la extensión\"");
    const auto command = [&] {
        return test::run({"gsettings", "get",
                          "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/org/"
                          "gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavelo/",
                          "command"},
                         environment())
            .output;
    };
    EXPECT_TRUE(eventually([&] { return command() == "\"'" + program + "' --toggle\"\n"; }))
        << command();
    EXPECT_TRUE(eventually([&] {
        return tavelo->errors().find("No system tray is available") != std::string::npos;
    })) << tavelo->errors();
    // Each time the extension comes back it refuses again, and nothing more is said.
    turnExtension("DisableExtension");
    turnExtension("EnableExtension");
    copyAndWaitRecorded("todavía sin ella", "\"todavía sin ella\"");
    const std::string errors = tavelo->errors();
    EXPECT_EQ(errors.find(why), errors.rfind(why)) << errors;
}

// The shell turns user extensions off while the screen is locked and on after: Tavelo
// registers again and has its hot key bound again.
TEST_P(GnomeShellExtensionTest, WhenTheExtensionComesBackTaveloRegistersAgain) {
    const fs::path typed = home / "typed.txt";
    const fs::path focusLog = home / "focus.log";
    Process window({"/usr/bin/python3", GTK_TEXT_WINDOW_SCRIPT, typed, focusLog},
                   session.environment());
    ASSERT_TRUE(eventually([&] { return hasKeyboard(focusLog); }, 20s)) << window.errors();
    copyAndWaitRecorded("antes", "\"antes\"");
    turnExtension("DisableExtension");
    turnExtension("EnableExtension");
    copyAndWaitRecorded("despu\u00e9s", "\"despu\u00e9s\"");
    pickInto(typed, focusLog, "antes", "antes");
}

// GNOME turns user extensions off at every screen lock and on again at unlock, now and then in
// the middle of a paste. What the extension made goes with it each time (the key pauses still
// to come among it), and each time it is back it serves Tavelo again.
TEST_P(GnomeShellExtensionTest, TurnedOffAndOnTwentyTimesItServesTaveloAgainAndLeavesNoError) {
    const fs::path typed = home / "typed.txt";
    const fs::path focusLog = home / "focus.log";
    Process window({"/usr/bin/python3", GTK_TEXT_WINDOW_SCRIPT, typed, focusLog},
                   session.environment());
    ASSERT_TRUE(eventually([&] { return hasKeyboard(focusLog); }, 20s)) << window.errors();
    const auto extensionServes = [&] {
        return session
                   .callOnBus("org.freedesktop.DBus",
                              {"/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                               "string:org.tavelo.Tavelo.Shell"})
                   .output.find("true") != std::string::npos;
    };
    const std::size_t logBefore = session.compositorLog().size();
    for (int cycle = 0; cycle < 20; ++cycle) {
        const std::string text = "vuelta " + std::to_string(cycle);
        // Recorded: the extension reads the clipboard for Tavelo, registered again.
        copyAndWaitRecorded(text, "\"" + text + "\"");
        if (cycle % 4 == 3) {
            // Off in the middle of a paste, once its Control is down: the key pauses still to
            // come must go with the virtual keyboard.
            openPanel(focusLog);
            ASSERT_EQ(session
                          .callOnBus("org.tavelo.TestShell",
                                     {"/org/tavelo/TestShell",
                                      "org.tavelo.TestShell.TurnOffWhenControlGoesDown",
                                      "string:tavelo@tavelo.org"})
                          .status,
                      0);
            session.keys({"Return"});
            ASSERT_TRUE(eventually([&] { return !extensionServes(); }, 10s)) << "cycle " << cycle;
            turnExtension("EnableExtension");
            continue;
        }
        turnExtension("DisableExtension");
        turnExtension("EnableExtension");
    }
    ASSERT_TRUE(eventually([&] { return hasKeyboard(focusLog); }, 10s));
    pickInto(typed, focusLog, "vuelta 19", "vuelta 19");
    const std::string log = session.compositorLog().substr(logBefore);
    // Neither a stack through the extension's code nor a warning of its own.
    EXPECT_EQ(log.find("tavelo@tavelo.org"), std::string::npos) << log;
    EXPECT_EQ(log.find("Tavelo:"), std::string::npos) << log;
}

TEST_P(GnomeShellExtensionTest, TaveloSMenuIsInTheTopBarWithoutATrayExtension) {
    const auto menu = [&] {
        return session
            .callOnBus("org.tavelo.TestShell", {"/org/tavelo/TestShell",
                                                "org.tavelo.TestShell.TopBarMenu", "string:tavelo"})
            .output;
    };
    const auto choose = [&](int index) {
        ASSERT_EQ(
            session
                .callOnBus("org.tavelo.TestShell",
                           {"/org/tavelo/TestShell", "org.tavelo.TestShell.ActivateTopBarMenuEntry",
                            "string:tavelo", "uint32:" + std::to_string(index)})
                .status,
            0);
    };
    ASSERT_TRUE(eventually([&] { return menu().find("Salir de Tavelo") != std::string::npos; }))
        << menu();
    const std::string entries = menu();
    std::size_t at = 0;
    for (const char* entry :
         {"\"Tavelo ", " (disabled)\"", "\"---\"", "\"Mostrar historial (Super+Ctrl+V)\"",
          "\"Limpiar historial\"", "\"Abrir al iniciar sesi\u00f3n [ ]\"", "\"---\"",
          "\"Salir de Tavelo\""}) {
        at = entries.find(entry, at);
        ASSERT_NE(at, std::string::npos) << entry << " in order in " << entries;
    }

    copyAndWaitRecorded("para borrar", "\"para borrar\"");
    choose(3);
    EXPECT_TRUE(eventually([&] { return stored("\"clipHistory\": []"); })) << store();
    choose(4);
    EXPECT_TRUE(eventually([&] {
        return menu().find("Abrir al iniciar sesi\u00f3n [x]") != std::string::npos;
    })) << menu();
    EXPECT_TRUE(
        fs::exists(fs::path(environment().at("XDG_CONFIG_HOME")) / "autostart" / "tavelo.desktop"));
    choose(6);
    EXPECT_EQ(tavelo->wait(10s), 0) << tavelo->errors();
    EXPECT_TRUE(eventually([&] { return menu().find("Tavelo") == std::string::npos; }))
        << "the menu went with Tavelo: " << menu();
}

// A user who set Tavelo's custom shortcut to other keys before enabling the extension keeps
// them: GNOME's settings daemon, which runs custom shortcuts, still opens the panel on them.
TEST_P(GnomeShellExtensionTest, ACustomShortcutThatRunsTaveloStaysTheHotKey) {
    tavelo.reset();
    const std::string schema = "org.gnome.settings-daemon.plugins.media-keys";
    const std::string path =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavelo/";
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"name", "Tavelo"},
                                                          {"command", TAVELO_BINARY " --toggle"},
                                                          {"binding", "<Control><Alt>y"}}) {
        ASSERT_EQ(test::run({"gsettings", "set", schema + ".custom-keybinding:" + path, key, value},
                            environment())
                      .status,
                  0);
    }
    ASSERT_EQ(test::run({"gsettings", "set", schema, "custom-keybindings", "['" + path + "']"},
                        environment())
                  .status,
              0);
    Process mediaKeys({"/usr/libexec/gsd-media-keys"}, environment());
    startTavelo();
    EXPECT_TRUE(eventually([&] {
        return tavelo->errors().find("custom shortcut for Tavelo, on <Control><Alt>y") !=
               std::string::npos;
    })) << tavelo->errors();
    const fs::path typed = home / "typed.txt";
    const fs::path focusLog = home / "focus.log";
    Process window({"/usr/bin/python3", GTK_TEXT_WINDOW_SCRIPT, typed, focusLog},
                   session.environment());
    ASSERT_TRUE(eventually([&] { return hasKeyboard(focusLog); }, 20s)) << window.errors();
    const bool opened = eventually(
        [&] {
            session.keys({"ctrl+alt+y"});
            return eventually([&] { return !hasKeyboard(focusLog); }, 1s);
        },
        20s);
    EXPECT_TRUE(opened) << "the panel took the keyboard on Ctrl+Alt+Y: " << mediaKeys.errors();
    session.keys({"Escape"});
    ASSERT_TRUE(eventually([&] { return hasKeyboard(focusLog); })) << "the panel hid";
    // The keys the user moved away from stay free.
    session.keys({"super+ctrl+v"});
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(hasKeyboard(focusLog)) << "Super+Ctrl+V opened the panel";
}

INSTANTIATE_TEST_SUITE_P(Debian, GnomeShellExtensionTest, ::testing::Values(Compositor::Gnome),
                         [](const auto&) { return "Gnome"; });

// GNOME's routes alike, as a user types: a Spanish layout, the real Mousepad editor, IBus
// running; each pick is saved with Ctrl+S and read back whole.
class GnomeRoutesTest : public WaylandEndToEndTest {};

TEST_P(GnomeRoutesTest, PicksPasteWholeIntoMousepadWithASpanishLayout) {
    ASSERT_EQ(test::run({"gsettings", "set", "org.gnome.desktop.input-sources", "sources",
                         "[('xkb', 'es')]"},
                        environment())
                  .status,
              0);
    const fs::path document = home / "nota.txt";
    test::writeFile(document, "");
    Process editor({"mousepad", document.string()}, environment());
    const auto focused = [&] {
        return session
            .callOnBus("org.tavelo.TestShell",
                       {"/org/tavelo/TestShell", "org.tavelo.TestShell.FocusedWindow"})
            .output;
    };
    const auto editorFocused = [&] { return focused().find("ousepad") != std::string::npos; };
    ASSERT_TRUE(eventually(editorFocused, 20s)) << focused() << editor.errors();
    copyAndWaitRecorded("hola ma\u00f1ana", "\"hola ma\u00f1ana\"");
    copyAndWaitRecorded("adi\u00f3s, \u6771\u4eac", "\"adi\u00f3s, \u6771\u4eac\"");
    std::string expected;
    for (const auto& [query, text] :
         std::vector<std::pair<std::string, std::string>>{{"hola", "hola ma\u00f1ana"},
                                                          {"adi", "adi\u00f3s, \u6771\u4eac"},
                                                          {"hola", "hola ma\u00f1ana"}}) {
        if (session.compositor() == Compositor::Gnome) {
            session.keys({"super+ctrl+v"});
        } else {
            Process toggle({TAVELO_BINARY, "--toggle"}, environment());
            ASSERT_EQ(toggle.wait(test::kColdStart), 0) << toggle.errors();
        }
        ASSERT_TRUE(eventually([&] { return !editorFocused(); })) << "the panel took the keyboard";
        session.keys({"text:" + query, "Return"});
        ASSERT_TRUE(eventually(editorFocused)) << "the panel gave the keyboard back";
        expected += text;
        const bool saved = eventually(
            [&] {
                session.keys({"ctrl+s"});
                return eventually([&] { return test::readFile(document) == expected; }, 1s);
            },
            5s);
        EXPECT_TRUE(saved) << test::readFile(document);
    }
}

// GNOME Shell is every window's compositor: what it reads for Tavelo must not stay in its memory.
// The same copies (X programs' through Xwayland, every 30th of 1 MiB, at one pace) with Tavelo
// and its extension and without either; the shell's private memory, which no other shell on the
// machine moves. Reading through a method's reply kept about 35 MiB of these copies.
TEST(GnomeShellMemoryTest, WhatItReadsForTaveloDoesNotStayInTheShell) {
    constexpr int kCopies = 600;
    const auto privateMiB = [](pid_t pid) {
        std::istringstream rollup(test::readFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        double kib = 0;
        for (std::string line; std::getline(rollup, line);) {
            if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) {
                kib += std::stod(line.substr(line.find(':') + 1));
            }
        }
        return kib / 1024;
    };
    // The sockets the shell holds: one handed over for each read, kept until its JavaScript
    // collects garbage, was still open after the read.
    const auto sockets = [](pid_t pid) {
        int count = 0;
        const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& descriptor : fs::directory_iterator(descriptors)) {
            std::error_code error;
            count += fs::read_symlink(descriptor.path(), error).string().starts_with("socket:");
        }
        return count;
    };
    struct Growth {
        double privateMiB;
        int sockets;
    };
    const auto growth = [&](Compositor compositor) -> std::optional<Growth> {
        WaylandSession session(compositor);
        if (!session.installed()) {
            return std::nullopt;
        }
        const fs::path runtime = test::makeTemporaryDirectory();
        ::chmod(runtime.c_str(), 0700);
        auto environment = session.environment();
        environment["XDG_RUNTIME_DIR"] = runtime;
        std::optional<Process> tavelo;
        if (compositor == Compositor::Gnome) {
            tavelo.emplace(std::vector<std::string>{TAVELO_BINARY}, environment);
            EXPECT_TRUE(eventually([&] { return fs::exists(runtime / "tavelo.socket"); }, 20s))
                << tavelo->errors();
        }
        std::this_thread::sleep_for(3s);
        const double before = privateMiB(session.compositorPid());
        const int socketsBefore = sockets(session.compositorPid());
        // One shell runs the copies, each xclip serving in the background until the next
        // replaces it; all are of the shell's process group, stopped with it. The last is short:
        // a large one that both the shell's own keeper and Tavelo ask for at once xclip may serve
        // only once, and the test waits for the last to be recorded.
        Process copies({"sh", "-c",
                        "large=$(head -c 1048576 /dev/zero | tr '\\0' z); i=0; "
                        "while [ $i -lt \"$1\" ]; do "
                        "  if [ $((i % 30)) -eq 0 ]; then "
                        "    printf 'memoria %d %s' $i \"$large\" | xclip -selection clipboard; "
                        "    sleep 0.4; "
                        "  else "
                        "    printf 'memoria %d zzzzzzzz' $i | xclip -selection clipboard; "
                        "    sleep 0.04; "
                        "  fi; "
                        "  i=$((i + 1)); "
                        "done",
                        "copies", std::to_string(kCopies)},
                       environment);
        EXPECT_EQ(copies.wait(kCopies * 1s), 0) << copies.errors();
        if (tavelo) {
            // Measured once the shell has read the last of them for Tavelo.
            const auto store = [&] {
                return test::readFile(session.home() / ".config" / "tavelo" / "defaults.json");
            };
            EXPECT_TRUE(eventually(
                [&] {
                    return store().find("memoria " + std::to_string(kCopies - 1)) !=
                           std::string::npos;
                },
                30s))
                << "Tavelo recorded the copies: " << store().substr(0, 200) << tavelo->errors();
        }
        std::this_thread::sleep_for(2s);
        const double after = privateMiB(session.compositorPid());
        const int socketsAfter = sockets(session.compositorPid());
        tavelo.reset();
        fs::remove_all(runtime);
        return Growth{after - before, socketsAfter - socketsBefore};
    };
    const auto without = growth(Compositor::GnomeWithoutExtension);
    if (!without) {
        GTEST_SKIP() << "this Debian suite has no GNOME Shell";
    }
    const auto with = growth(Compositor::Gnome);
    ASSERT_TRUE(with);
    EXPECT_LE(with->privateMiB, 1.2 * std::max(without->privateMiB, 0.0) + 15)
        << "without Tavelo: " << without->privateMiB << " MiB";
    EXPECT_LE(with->sockets, without->sockets + 10) << "the shell holds sockets of reads done";
    std::cout << "the shell's growth over " << kCopies << " copies: " << with->privateMiB
              << " MiB and " << with->sockets << " sockets with Tavelo, " << without->privateMiB
              << " MiB and " << without->sockets << " sockets without\n";
}

INSTANTIATE_TEST_SUITE_P(Debian, GnomeRoutesTest,
                         ::testing::Values(Compositor::Gnome, Compositor::GnomeWithoutExtension),
                         [](const auto& info) { return WaylandSession::name(info.param); });

INSTANTIATE_TEST_SUITE_P(Debian, GnomeEndToEndTest,
                         ::testing::Values(Compositor::GnomeWithoutExtension),
                         [](const auto&) { return "GnomeWithoutExtension"; });
INSTANTIATE_TEST_SUITE_P(Debian, GnomeExtensionInstalledLaterTest,
                         ::testing::Values(Compositor::GnomeWithoutExtension),
                         [](const auto&) { return "GnomeWithoutExtension"; });

INSTANTIATE_TEST_SUITE_P(Debian, WaylandEndToEndTest,
                         ::testing::Values(Compositor::KWin, Compositor::Sway, Compositor::Gnome,
                                           Compositor::GnomeWithoutExtension, Compositor::Labwc),
                         [](const auto& info) { return WaylandSession::name(info.param); });

}  // namespace
}  // namespace tavelo
