// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <utility>

#include "app/AppDelegate.h"
#include "app/PanelAccessibility.h"
#include "platform/fake/FakeServices.h"
#include "platform/qt/QtScreens.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/InputMethod.h"
#include "support/X11Probe.h"
#include "support/XServer.h"

// The panel's query typed through Debian's input methods and engines, in this process on an X
// server of the test's own: the keys go through the X server, Qt's input method plugin, the
// input method's daemon and its engine, as a user's do.
namespace tavelo {
namespace {

using test::InputMethod;
using Framework = InputMethod::Framework;

struct ComposeCase {
    const char* name;
    Framework framework;
    const char* engine;
    std::vector<std::string> switchOn;  // the engine's keys from Latin to its script
    const char* typed;
    const char* queryWhileComposing;  // what the engine has committed by then
    const char* composing;
    bool candidates;  // whether the engine lists candidates for it
    std::vector<std::string> commitKeys;
    const char* committed;
};

std::ostream& operator<<(std::ostream& out, const ComposeCase& c) {
    return out << c.name;
}

const std::vector<std::string> kHistory = {"你好世界", "日本語の本", "にほんごの本", "한글 사전",
                                           "café"};

// Runs Qt's event loop until `condition` holds or `limit` passes.
template <typename Condition>
bool settle(Condition condition, int limit = 3000) {
    return QTest::qWaitFor(condition, limit);
}

class InputMethodTest : public ::testing::TestWithParam<ComposeCase> {
protected:
    void SetUp() override {
        // Qt keeps its session bus connection for the life of the process, and each test has a
        // bus of its own: each test runs in a process of its own (im_main.cpp).
        x = std::make_unique<test::XServer>(test::XServer::Options{.windowManager = "openbox"});
        const auto session = x->environment();
        im = std::make_unique<InputMethod>(GetParam().framework, session);
        for (const auto& [name, value] : session) {
            qputenv(name.c_str(), QByteArray::fromStdString(value));
        }
        for (const auto& [name, value] : im->clientEnvironment()) {
            qputenv(name.c_str(), QByteArray::fromStdString(value));
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
        installPanelAccessibility();
        windows = platform::X11WindowSystem::create();
        screens = std::make_unique<platform::QtScreens>();
        services.realWindows = windows.get();
        services.realScreens = screens.get();
        services.fakeDefaults.values["clipHistory"] = kHistory;
        delegate = std::make_shared<AppDelegate>(
            services, ProgramValues{50,
                                    1 << 20,
                                    {platform::KeyName::V,
                                     platform::kSecondaryModifier | platform::kPrimaryModifier},
                                    ""});
        delegate->applicationDidFinishLaunching();
        probe = std::make_unique<test::X11Probe>(x->display());
    }
    void TearDown() override {
        if (delegate && panel().isVisible()) {
            delegate->hidePanel();
        }
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        probe.reset();
        screens.reset();
        windows.reset();
        app.reset();
        im.reset();
        x.reset();
    }

    KeyPanel& panel() { return delegate->panelWindow().panel(); }
    const views::HeaderBar& header() { return delegate->panelWindow().historyView().header(); }
    QString query() { return header().query(); }
    QString composing() { return header().composing(); }
    std::int64_t selected() { return delegate->model().selected(); }
    // The rows listed, by their entries.
    std::vector<std::string> listed() {
        const auto rows = delegate->model().filtered();
        return {rows.begin(), rows.end()};
    }

    void showPanel() {
        ASSERT_TRUE(settle([&] { return probe->withdrawn(panel().winId()); }));
        delegate->togglePanel();
        ASSERT_TRUE(settle([&] { return panel().isVisible() && probe->focused(panel().winId()); }));
    }
    // Presses keys on the X server while this process goes on handling its events; then waits
    // until the input method has had time to answer them.
    void keys(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"xdotool", "key", "--delay", "80"});
        press(arguments);
    }
    void type(const std::string& text) { press({"xdotool", "type", "--delay", "80", text}); }
    void press(const std::vector<std::string>& command) {
        test::Process process(command, x->environment());
        ASSERT_TRUE(settle([&] { return !process.running(); }, 10000));
        QTest::qWait(400);
    }
    // Switches the engine to its script and types `text`. An engine just started may not take
    // its keys yet: the first letter tells, and goes again once taken back from the query.
    void startComposing(const ComposeCase& c, const std::string& text) {
        bool composes = false;
        for (int attempt = 0; attempt < 3 && !composes; ++attempt) {
            if (!c.switchOn.empty()) {
                keys(c.switchOn);
            }
            type(text.substr(0, 1));
            composes = settle([&] { return !composing().isEmpty(); });
            if (!composes && !query().isEmpty()) {
                keys({"BackSpace"});
            }
        }
        ASSERT_TRUE(composes) << "the engine does not compose; the query has "
                              << query().toStdString();
        type(text.substr(1));
    }
    // The caret where the query draws it, on the screen.
    QRect caretOnScreen() {
        const QRect caret = header().caretRect();
        return {header().mapToGlobal(caret.topLeft()), caret.size()};
    }
    QString accessibleQuery() {
        QAccessibleInterface* field =
            QAccessible::queryAccessibleInterface(const_cast<views::HeaderBar*>(&header()));
        return field != nullptr ? field->text(QAccessible::Value) : QString("(none)");
    }

    int argc = 1;
    char name[9] = "im_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<test::XServer> x;
    std::unique_ptr<InputMethod> im;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<platform::X11WindowSystem> windows;
    std::unique_ptr<platform::QtScreens> screens;
    platform::FakeServices services;
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<test::X11Probe> probe;
};

// Composing shows at the caret, the candidates open beside it, a commit filters as typing does
// and picks nothing, and the accessible query holds only what is committed.
TEST_P(InputMethodTest, ComposesAtTheCaretAndACommitFilters) {
    const ComposeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showPanel());
    // An engine loads its dictionaries the first time it is chosen.
    ASSERT_TRUE(settle([&] { return im->choose(c.engine); }, 60000)) << "no engine " << c.engine;
    ASSERT_NO_FATAL_FAILURE(startComposing(c, c.typed));
    ASSERT_TRUE(settle([&] { return composing() == QString::fromUtf8(c.composing); }))
        << "composing: " << composing().toStdString() << ", query: " << query().toStdString();
    EXPECT_EQ(query().toStdString(), c.queryWhileComposing);
    EXPECT_EQ(accessibleQuery().toStdString(), c.queryWhileComposing);
    if (c.candidates) {
        std::optional<InputMethod::Rect> candidates;
        ASSERT_TRUE(settle([&] { return (candidates = im->candidateWindow()).has_value(); }))
            << "no candidate window";
        // Just below the caret, beginning at it (a frame or a shadow of a few pixels aside).
        const QRect caret = caretOnScreen();
        EXPECT_NEAR(candidates->x, caret.left(), 24) << "caret at " << caret.left();
        EXPECT_GE(candidates->y, caret.top() + caret.height() / 2);
        EXPECT_LE(candidates->y, caret.bottom() + 24) << "caret bottom at " << caret.bottom();
    }

    keys(c.commitKeys);
    ASSERT_TRUE(settle([&] { return query() == QString::fromUtf8(c.committed); }))
        << "query: " << query().toStdString() << ", composing: " << composing().toStdString();
    EXPECT_TRUE(composing().isEmpty());
    EXPECT_EQ(accessibleQuery().toStdString(), c.committed);
    EXPECT_TRUE(panel().isVisible()) << "the commit picked";
    EXPECT_EQ(services.keys.pastes, 0);
    for (const auto& entry : listed()) {
        EXPECT_NE(entry.find(c.committed), std::string::npos) << entry;
    }
    EXPECT_FALSE(listed().empty());
}

// While an engine that lists candidates composes, the keys that are the panel's commands are its
// own: Backspace takes back a letter, ↓ moves among its candidates, Escape drops what it
// composes; then they are the panel's again. Hiding the panel drops what was being composed.
using ComposingKeysTest = InputMethodTest;

TEST_P(ComposingKeysTest, KeysAreTheInputMethodsWhileItComposes) {
    const ComposeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showPanel());
    ASSERT_TRUE(settle([&] { return im->choose(c.engine); }, 60000)) << "no engine " << c.engine;
    ASSERT_NO_FATAL_FAILURE(startComposing(c, "shi"));
    const std::int64_t selectedBefore = selected();

    keys({"BackSpace"});
    EXPECT_FALSE(composing().isEmpty());
    keys({"Down"});
    EXPECT_EQ(selected(), selectedBefore);
    keys({"Escape"});
    EXPECT_TRUE(settle([&] { return composing().isEmpty(); })) << composing().toStdString();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(query().isEmpty()) << query().toStdString();
    keys({"Down"});
    EXPECT_EQ(selected(), selectedBefore + 1);

    type("ni");
    ASSERT_TRUE(settle([&] { return !composing().isEmpty(); }));
    delegate->hidePanel();
    ASSERT_NO_FATAL_FAILURE(showPanel());
    EXPECT_TRUE(composing().isEmpty()) << composing().toStdString();
    EXPECT_TRUE(query().isEmpty()) << query().toStdString();
    keys({"Escape"});
    EXPECT_TRUE(settle([&] { return !panel().isVisible(); }));
}

const ComposeCase kIBusPinyin{.name = "IBusPinyin",
                              .framework = Framework::IBus,
                              .engine = "libpinyin",
                              .switchOn = {},
                              .typed = "nihao",
                              .queryWhileComposing = "",
                              .composing = "你好",
                              .candidates = true,
                              .commitKeys = {"space"},
                              .committed = "你好"};
// Return commits what Anthy composes, and picks nothing.
const ComposeCase kIBusAnthy{.name = "IBusAnthy",
                             .framework = Framework::IBus,
                             .engine = "anthy",
                             .switchOn = {"ctrl+j"},
                             .typed = "nihongo",
                             .queryWhileComposing = "",
                             .composing = "にほんご",
                             .candidates = false,
                             .commitKeys = {"Return"},
                             .committed = "にほんご"};
// Hangul commits a syllable as the next one begins, and the last on a key it does not use.
const ComposeCase kIBusHangul{.name = "IBusHangul",
                              .framework = Framework::IBus,
                              .engine = "hangul",
                              .switchOn = {"Hangul"},
                              .typed = "gksrmf",
                              .queryWhileComposing = "한",
                              .composing = "글",
                              .candidates = false,
                              .commitKeys = {"Right"},
                              .committed = "한글"};
const ComposeCase kFcitxPinyin{.name = "Fcitx5Pinyin",
                               .framework = Framework::Fcitx5,
                               .engine = "pinyin",
                               .switchOn = {},
                               .typed = "nihao",
                               .queryWhileComposing = "",
                               .composing = "ni hao",
                               .candidates = true,
                               .commitKeys = {"space"},
                               .committed = "你好"};
// IBus's Hangul engine hands each key it does not use back to the window, past the way keys
// come in: with Hangul on, the arrows and Return are the panel's all the same.
using HandedBackKeysTest = InputMethodTest;

TEST_P(HandedBackKeysTest, KeysTheEngineHandsBackAreThePanels) {
    const ComposeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showPanel());
    ASSERT_TRUE(settle([&] { return im->choose(c.engine); }, 60000)) << "no engine " << c.engine;
    ASSERT_NO_FATAL_FAILURE(startComposing(c, c.typed));
    keys(c.commitKeys);
    ASSERT_TRUE(settle([&] { return query() == QString::fromUtf8(c.committed); }))
        << query().toStdString();
    keys({"BackSpace"});
    EXPECT_TRUE(settle([&] { return query() == QString::fromUtf8(c.queryWhileComposing); }))
        << "Backspace took back the last syllable: " << query().toStdString();
    keys({"BackSpace"});
    ASSERT_TRUE(settle([&] { return query().isEmpty(); })) << query().toStdString();
    keys({"Down"});
    EXPECT_EQ(selected(), 1);
    keys({"Up", "Return"});
    EXPECT_TRUE(settle([&] { return !panel().isVisible(); })) << "Return picked nothing";
    EXPECT_EQ(services.fakeClipboard.plainText(), kHistory[0]);
    services.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(services.keys.pastes, 1);
}

const auto caseName = [](const ::testing::TestParamInfo<ComposeCase>& info) {
    return std::string(info.param.name);
};

INSTANTIATE_TEST_SUITE_P(Engines, InputMethodTest,
                         ::testing::Values(kIBusPinyin, kIBusAnthy, kIBusHangul, kFcitxPinyin),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Engines, HandedBackKeysTest, ::testing::Values(kIBusHangul), caseName);
INSTANTIATE_TEST_SUITE_P(Engines, ComposingKeysTest, ::testing::Values(kIBusPinyin, kFcitxPinyin),
                         caseName);

}  // namespace
}  // namespace tavelo
