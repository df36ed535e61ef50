// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/Desktop.h"
#include "support/InputMethod.h"

// The real program and a real Qt editor on a desktop where an input method runs, as it does for
// everyone who writes Chinese: the query is typed through it, and the pick is pasted into the
// editor, where the same input method is switched on.
namespace tavelo {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::InputMethod;

struct Setup {
    const char* name;
    InputMethod::Framework framework;
    const char* engine;
};

std::ostream& operator<<(std::ostream& out, const Setup& setup) {
    return out << setup.name;
}

class InputMethodPasteTest : public ::testing::TestWithParam<Setup> {
protected:
    // The engine for the window with the focus (Fcitx 5 keeps one state per window).
    void chooseEngine() {
        ASSERT_TRUE(eventually([&] { return im.choose(GetParam().engine); }, test::kColdStart))
            << "no engine " << GetParam().engine;
    }

    test::Desktop desktop{"openbox"};
    InputMethod im{GetParam().framework, desktop.x.environment()};
};

TEST_P(InputMethodPasteTest, AQueryComposedFiltersAndThePickArrivesWhole) {
    desktop.tavelo.addEnvironment(im.clientEnvironment());
    ASSERT_NO_FATAL_FAILURE(desktop.start());
    const std::string text = "你好世界 — línea\nzwei";
    desktop.copyAndWaitRecorded(text, "\"你好世界 — línea\\nzwei\"");
    desktop.copyAndWaitRecorded("newer entry", "\"newer entry\"");
    auto editor = desktop.startTextWindow(im.clientEnvironment());
    ASSERT_NO_FATAL_FAILURE(chooseEngine());

    desktop.showWithHotKey();
    ASSERT_NO_FATAL_FAILURE(chooseEngine());
    desktop.typeText("nihao");
    desktop.keys({"space"});
    EXPECT_TRUE(desktop.shown()) << "the commit picked or hid the panel";
    // The entry the query found, not the newest: the commit filtered.
    desktop.keys({"Return"});
    EXPECT_TRUE(eventually([&] { return desktop.typed() == text; }, 5s))
        << "the editor has: " << desktop.typed();
    ASSERT_TRUE(desktop.hidden());

    // The editor's own input method still composes after the paste.
    desktop.typeText("nihao");
    desktop.keys({"space"});
    EXPECT_TRUE(eventually([&] { return desktop.typed() == text + "你好"; }, 5s))
        << "the editor has: " << desktop.typed();
}

INSTANTIATE_TEST_SUITE_P(
    InputMethods, InputMethodPasteTest,
    ::testing::Values(Setup{"IBusPinyin", InputMethod::Framework::IBus, "libpinyin"},
                      Setup{"Fcitx5Pinyin", InputMethod::Framework::Fcitx5, "pinyin"}),
    [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelo
