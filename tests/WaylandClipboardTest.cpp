// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandClipboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <thread>

#include "history/ClipboardStore.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeLog.h"
#include "platform/programs/ProcessTable.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/x11/X11Clipboard.h"
#include "support/ClipboardWatch.h"
#include "support/PasswordToolRounds.h"
#include "support/WaylandSession.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
using test::Process;
using test::WaylandSession;

// The backend in this process, on a headless sway (the lighter of the two compositors).
class WaylandClipboardTest : public ::testing::Test {
protected:
    // 64 << 10 is 65536 bytes; the oversized cases below send one byte more, 65537.
    static constexpr std::size_t kMaxText = 64
                                            << 10;  // a larger text is no argument a program takes

    // A fatal assertion in SetUp keeps the test body from running, so the tests can use both
    // pointers unchecked.
    void SetUp() override {
        connection = WaylandConnection::open(session.environment().at("WAYLAND_DISPLAY").c_str());
        ASSERT_TRUE(connection);
        clipboard = WaylandClipboard::create(*connection, log,
                                             {.timeLimit = 300ms, .maxTextBytes = kMaxText});
        ASSERT_TRUE(clipboard);
        connection->watch();
    }

    // Processes events between checks and looks at the condition once more at the end, so a change
    // in the last round still counts. With a condition that is never true it serves as a fixed
    // wait during which events are handled.
    template <typename Condition>
    bool pumpUntil(Condition condition, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(1ms);
        }
        return condition();
    }
    // Another program takes the clipboard; returns once our snapshot of it is complete.
    std::unique_ptr<Process> own(std::vector<std::string> arguments) {
        // Taken before the program starts, so that its write is measured against the old count.
        const auto before = clipboard->changeCount();
        arguments.insert(arguments.begin(), WAYLAND_OWNER_BINARY);
        auto owner = std::make_unique<Process>(arguments, session.environment());
        // A fatal assertion cannot be used in a function that returns a value, so after a timeout
        // the test goes on with this failure recorded.
        EXPECT_TRUE(pumpUntil([&] { return clipboard->changeCount() != before; }))
            << owner->errors();
        return owner;
    }
    bool hasType(std::string_view type) {
        const auto types = clipboard->types().value_or(std::vector<std::string>{});
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    // Members are destroyed in reverse order: the clipboard goes before the connection and log it
    // was created with, and the compositor session goes last.
    WaylandSession session{WaylandSession::Compositor::Sway};
    FakeLog log;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandClipboard> clipboard;
};

// sway 1.12 offers both data-control protocols; older ones only the wlroots one.
TEST_F(WaylandClipboardTest, SpeaksTheStandardProtocolWhereTheCompositorOffersIt) {
    // Where both protocols are offered, the standard one has to win; the wlroots name is accepted
    // just where the standard one is absent.
    const bool standard = session.offers("ext_data_control_manager_v1");
    ASSERT_TRUE(standard || session.offers("zwlr_data_control_manager_v1"));
    EXPECT_EQ(connection->dataControl()->interfaceName(),
              standard ? "ext_data_control_manager_v1" : "zwlr_data_control_manager_v1");
}

TEST_F(WaylandClipboardTest, SnapshotsTextAsOfferedAndNeverFetchesASecret) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> text;
        CopyVerdict verdict;
    };
    const Case cases[] = {
        {{"l\u00ednea \u00f1\n\u6771\u4eac"},
         "l\u00ednea \u00f1\n\u6771\u4eac",
         CopyVerdict::Recordable},
        {{"--type", "STRING",
          "Espa\xf1"
          "a"},
         "Espa\u00f1a",
         CopyVerdict::Recordable},  // Latin-1
        {{"--type", "UTF8_STRING", "bad \xff byte"}, "bad \ufffd byte", CopyVerdict::Recordable},
        {{"--type", "image/png", "\x89PNG"}, std::nullopt, CopyVerdict::Recordable},
        {{"--type", "text/plain", "--type", "x-kde-passwordManagerHint", "hunter2"},
         std::nullopt,
         CopyVerdict::Marked},
        {{"--type", "text/plain", "--type", std::string(kTransientType), "hunter2"},
         std::nullopt,
         CopyVerdict::Marked},
    };
    // Each stays until the next has replaced it: a source that ends empties the clipboard.
    std::vector<std::unique_ptr<Process>> owners;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        owners.push_back(own(c.arguments));
        EXPECT_EQ(clipboard->plainText(), c.text);
        EXPECT_EQ(clipboard->verdict(), c.verdict);
        if (c.verdict != CopyVerdict::Recordable) {
            EXPECT_FALSE(clipboard->plainTextSize()) << "the secret was read";
        }
    }
}

// The time limit is on silence: a source that writes its text in pieces, each well within the
// limit but all of them past it, is read whole.
TEST_F(WaylandClipboardTest, ASourceThatWritesSlowlyButSteadilyIsReadWhole) {
    // Pauses far within the limit, that a loaded machine may stretch without making one reach it.
    clipboard = WaylandClipboard::create(*connection, log, {.timeLimit = 1s});
    ASSERT_TRUE(clipboard);
    const std::string text(400, 's');
    auto slow = own({"--pause", "400", text});  // 1.2 s in all
    EXPECT_EQ(clipboard->plainText(), text);
}

TEST_F(WaylandClipboardTest, AHungOrOversizedSourceEndsWithoutText) {
    // The types are known although the content never comes: the 300 ms limit ends the fetch, well
    // within the 5 s that own() waits.
    auto hung = own({"--hang", "colgado"});
    EXPECT_FALSE(clipboard->plainText());
    EXPECT_TRUE(hasType("text/plain;charset=utf-8"));

    auto large = own({std::string(kMaxText + 1, 'x')});
    EXPECT_FALSE(clipboard->plainText());
    // The fallback of 0 makes a missing size fail here.
    EXPECT_GT(clipboard->plainTextSize().value_or(0), kMaxText);
}

// A source that a new copy overtakes while it is asked for its text still writes it: that copy is
// read to its end and recorded before the new one, each on its own (the history looks when told).
TEST_F(WaylandClipboardTest, ACopyOvertakenWhileItsTextIsAskedForIsRecordedBeforeTheNextOne) {
    // Alone, and patient enough for the next copy to start while the first waits for its answer.
    clipboard.reset();
    auto patient = WaylandClipboard::create(*connection, log, {.timeLimit = 20s});
    ASSERT_TRUE(patient);
    FakeDefaultsStore defaults;
    QtMainLoop loop;
    auto store = ClipboardStore::create(*patient, defaults, loop, log, 50, kMaxText);
    Process slow({WAYLAND_OWNER_BINARY, "--answer-once-replaced", "primero"},
                 session.environment());
    pumpUntil([&] { return slow.output() == "ready\nasked\n"; });
    ASSERT_EQ(slow.output(), "ready\nasked\n") << slow.errors();
    Process next({WAYLAND_OWNER_BINARY, "segundo"}, session.environment());
    pumpUntil([&] { return store->items().size() == 2; }, 20s);
    EXPECT_EQ(store->items(), (std::vector<std::string>{"segundo", "primero"})) << slow.errors();
}

// Told once of each write of another program, when what it wrote can be read; never of our own.
TEST_F(WaylandClipboardTest, TellsTheWatcherOfEachOtherProgramsWriteOnceItIsReadable) {
    test::ClipboardWatch watch(*clipboard);
    ASSERT_TRUE(watch.watching);
    auto first = own({"uno"});
    auto large = own({std::string(kMaxText + 1, 'x')});
    auto hung = own({"--hang", "colgado"});
    hung.reset();  // its source gone, the clipboard is empty
    // Four tellings: the short text, the oversized one, the hung one, and the clipboard left empty
    // when the hung source ended. The result of the wait is dropped because the size check below
    // fails if one is missing.
    pumpUntil([&] { return watch.told.size() == 4; });
    watch.expectToldOfTheOtherProgramsCopies(*clipboard, kMaxText);

    clipboard->setPlainText("nuestro");
    // Leaves 200 ms of event handling in which a wrong fifth telling could arrive.
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(watch.told.size(), 4u) << "our own writes are not told";
}

TEST_F(WaylandClipboardTest, WrittenTextIsServedWholeUntilAnotherSourceReplacesIt) {
    // 3 << 20 is 3145728 bytes, far above kMaxText: the limit on what is read does not cut what is
    // written.
    const std::string large = std::string(3 << 20, 'a') + "\u00f1 fin";
    for (const std::string& text : {std::string("corto \u00f1"), large}) {
        const auto before = clipboard->changeCount();
        clipboard->setPlainText(text);
        EXPECT_NE(clipboard->changeCount(), before);
        // wl-paste reads while our loop serves the text, in as many writes as the pipe takes.
        Process paste({"wl-paste", "--no-newline"}, session.environment());
        // Blocking on the process here would stall both sides, as wl-paste waits for text that
        // this thread serves.
        ASSERT_TRUE(pumpUntil([&] { return !paste.running(); }, 10s));
        EXPECT_EQ(paste.output().size(), text.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
        EXPECT_TRUE(paste.output() == text);
        // The count moved at the write itself; it must not move again when the compositor
        // announces our source back to us.
        const auto ours = clipboard->changeCount();
        pumpUntil([] { return false; }, 200ms);
        EXPECT_EQ(clipboard->changeCount(), ours) << "our own source is not a new copy";
    }
    auto other = own({"de otro"});
    EXPECT_EQ(clipboard->plainText(), "de otro");
}

// Debian's keepassxc-cli and pass on each desktop, with wl-copy holding the copy: data-control
// names no process, and on GNOME the copy reaches Xwayland as the compositor's own.
class WaylandPasswordToolTest : public ::testing::TestWithParam<WaylandSession::Compositor> {
protected:
    // A skip returns before anything is created, and the test body does not run.
    void SetUp() override {
        if (!session.installed()) {
            GTEST_SKIP() << "this Debian suite has no " << WaylandSession::name(GetParam());
        }
        const auto environment = session.environment();
        const ClipboardLimits limits{.timeLimit = 300ms};
        if (session.gnome()) {
            // What Tavelo watches on GNOME: the clipboard of its Xwayland.
            ::setenv("XAUTHORITY", environment.at("XAUTHORITY").c_str(), 1);
            // The display is passed as an argument but the X authority file is found through this
            // process's environment, so the variable has to be set before this call. The Wayland
            // connection stays null on this path.
            clipboard = X11Clipboard::create(log, limits, environment.at("DISPLAY").c_str());
        } else {
            connection = WaylandConnection::open(environment.at("WAYLAND_DISPLAY").c_str());
            ASSERT_TRUE(connection);
            clipboard = WaylandClipboard::create(*connection, log, limits);
            connection->watch();
        }
        ASSERT_TRUE(clipboard);
    }

    // Returns nothing, unlike pumpUntil above: whoever calls it has to check the condition again
    // to tell success from a timeout.
    const test::Pump pump = [](const std::function<bool()>& condition,
                               std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(1ms);
        }
    };

    WaylandSession session{GetParam()};
    FakeLog log;
    test::PasswordTools tools;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<Clipboard> clipboard;
};

TEST_P(WaylandPasswordToolTest, CopiesOfPasswordToolsAreNeverFetchedAndOrdinaryHelperCopiesAre) {
    test::expectPasswordToolCopiesConcealed(*clipboard, tools, session.environment(), pump, 3);
}

TEST_P(WaylandPasswordToolTest, ACopyLookedAtOnlyOnceTheHelperHasForkedIsConcealed) {
    // The losing order, forced: the event loop runs only once another client reads the copy and
    // wl-copy's forking parent has ended.
    const auto forkedAway = [] {
        // True when some wl-copy runs and none has a wl-copy as its parent. With parent 10 and
        // child 11 both running, 11 makes it false; once 10 has ended, 11 has another parent and
        // it turns true. With no wl-copy at all it is false, so a helper not yet started does not
        // pass.
        const auto processes = ProcessTable::snapshot();
        bool helperRuns = false;
        for (const auto& process : processes.processes()) {
            const auto* parent = processes.find(process.parent);
            if (process.executable == "wl-copy") {
                helperRuns = true;
                // A parent that is not in the snapshot counts as gone.
                if (parent != nullptr && parent->executable == "wl-copy") {
                    return false;
                }
            }
        }
        return helperRuns;
    };
    // The reader asks the same clipboard that the backend watches: Xwayland's on GNOME, the
    // compositor's elsewhere.
    const auto reader = session.gnome()
                            ? std::vector<std::string>{"xclip", "-o", "-selection", "clipboard"}
                            : std::vector<std::string>{"wl-paste", "--no-newline"};
    test::expectConcealedWhenLookedAtLate(*clipboard, tools, session.environment(), pump, reader,
                                          forkedAway);
}

// When a tool's helper ends, GNOME's compositor offers the text it kept of the copy again (through
// Xwayland as a copy of its own, right after the clipboard went empty): that is the tool's copy.
TEST_P(WaylandPasswordToolTest, APasswordOfferedAgainOnceItsHelperEndsIsNeverRead) {
    using test::PasswordTools;
    for (const auto tool : PasswordTools::kTools) {
        SCOPED_TRACE(name(tool));
        const auto ordinary = test::expectOrdinaryCopyRead(*clipboard, tools, "antes",
                                                           PasswordTools::Launch::ShellJob,
                                                           session.environment(), pump);
        test::expectConcealedCopy(
            *clipboard,
            tools.copyPassword(tool, PasswordTools::Launch::ShellJob, session.environment()),
            pump);  // and its copier stopped, the helper with it
        const auto before = clipboard->changeCount();
        pump([&] { return clipboard->changeCount() != before; }, 3s);
        if (session.gnome()) {
            EXPECT_NE(clipboard->changeCount(), before) << "GNOME offers the text again";
        }
        EXPECT_FALSE(clipboard->plainText()) << "what was offered again was read";
    }
}

// The last argument names the instances; GoogleTest needs these names to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Debian, WaylandPasswordToolTest,
                         ::testing::Values(WaylandSession::Compositor::KWin,
                                           WaylandSession::Compositor::Sway,
                                           WaylandSession::Compositor::GnomeWithoutExtension,
                                           WaylandSession::Compositor::Labwc),
                         [](const auto& info) { return WaylandSession::name(info.param); });

}  // namespace
}  // namespace tavelo::platform
