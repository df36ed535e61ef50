// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/CopyJudge.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeLog.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
using Types = std::vector<std::string>;

const Types kText = {"TARGETS", "UTF8_STRING"};
const Types kKlipperRestore = {"text/plain", "UTF8_STRING", "application/x-kde-onlyReplaceEmpty"};

class CopyJudgeTest : public ::testing::Test {
protected:
    // An offer judged and, where it may be read, read with `text`.
    CopyVerdict offer(const Types& types, std::optional<std::string> text,
                      CopySource source = CopySource::Ordinary, CopyOfferer offerer = {}) {
        sourceAsked = false;
        const auto ruling = judge->judge(
            types,
            [&] {
                sourceAsked = true;
                return source;
            },
            offerer);
        return judge->settle(ruling,
                             ruling.verdict == CopyVerdict::Recordable ? text : std::nullopt);
    }
    void ownerWentAndTimePasses(CopyJudge::Clock::duration wait) {
        judge->ownerWent();
        now += wait;
    }

    FakeLog log;
    CopyJudge::Clock::time_point now{};
    std::optional<CopyJudge> judge{std::in_place, log, [this] { return now; }};
    bool sourceAsked = false;
};

TEST_F(CopyJudgeTest, TypesDecideFirstAndTheSourceOnlyWhereTheyLeaveItOpen) {
    struct Case {
        const char* what;
        Types types;
        CopySource source;
        CopyVerdict verdict;
        bool sourceAsked;
    };
    const Case cases[] = {
        {"plain text", kText, CopySource::Ordinary, CopyVerdict::Recordable, true},
        {"concealed",
         {"UTF8_STRING", std::string(kConcealedType)},
         CopySource::Ordinary,
         CopyVerdict::Marked,
         false},
        {"transient",
         {std::string(kTransientType)},
         CopySource::PasswordTool,
         CopyVerdict::Marked,
         false},
        {"KDE's hint",
         {"x-kde-passwordManagerHint", "text/plain"},
         CopySource::Ordinary,
         CopyVerdict::Marked,
         false},
        {"password tool", kText, CopySource::PasswordTool, CopyVerdict::PasswordTool, true},
        {"untraceable helper", kText, CopySource::Unknown, CopyVerdict::UnknownSource, true},
        {"Klipper's restore", kKlipperRestore, CopySource::Ordinary, CopyVerdict::Repeated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(offer(c.types, "text", c.source), c.verdict);
        EXPECT_EQ(sourceAsked, c.sourceAsked);
    }
    EXPECT_EQ(log.lines.size(), 1u) << "only the untraceable helper is logged";
}

TEST_F(CopyJudgeTest, AnOfferRightAfterTheOwnerWentCarriesTheVerdictOfWhatItRepeats) {
    struct Case {
        const char* what;
        std::function<void(CopyJudge&)> before;  // what the clipboard held before its owner went
        std::string offered;
        CopyOfferer offerer;
        CopyVerdict verdict;
    };
    const auto copied = [this](std::string text, CopySource source) {
        return [this, text, source](CopyJudge&) { offer(kText, text, source); };
    };
    const CopyOfferer keeper{.keeper = true};
    const CopyOfferer another{};
    const Case cases[] = {
        {"a password tool's copy stays out", copied("pw", CopySource::PasswordTool), "pw", keeper,
         CopyVerdict::Repeated},
        {"a marked copy stays out",
         [this](CopyJudge&) { offer({std::string(kConcealedType)}, "pw"); }, "pw", keeper,
         CopyVerdict::Repeated},
        {"what was there at start stays out", [](CopyJudge&) {}, "start", keeper,
         CopyVerdict::Repeated},
        {"a keeper's older entry is no new copy", copied("hola", CopySource::Ordinary), "vieja",
         keeper, CopyVerdict::Repeated},
        {"a recorded copy is not recorded again", copied("hola", CopySource::Ordinary), "hola",
         another, CopyVerdict::Repeated},
        {"this program's own pick is not recorded again",
         [](CopyJudge& judge) { judge.wrote("picked"); }, "picked", another, CopyVerdict::Repeated},
        {"another program's other text is a new copy", copied("hola", CopySource::Ordinary),
         "adiós", another, CopyVerdict::Recordable},
        {"another program's copy after a password tool's is a new copy",
         copied("pw", CopySource::PasswordTool), "nueva", another, CopyVerdict::Recordable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        judge.emplace(log, [this] { return now; });
        c.before(*judge);
        ownerWentAndTimePasses(200ms);
        EXPECT_EQ(offer(kText, c.offered, CopySource::Ordinary, c.offerer), c.verdict);
    }
}

TEST_F(CopyJudgeTest, OnlyAKeepersFirstOfferSoonAfterTheOwnerWentIsItsRestore) {
    const CopyOfferer keeper{.keeper = true};
    offer(kText, "pw", CopySource::PasswordTool);
    ownerWentAndTimePasses(CopyJudge::kKeeperTakeover + 1ms);
    EXPECT_EQ(offer(kText, "pw", CopySource::Ordinary, keeper), CopyVerdict::Recordable)
        << "a copy made a while later is new";

    offer(kText, "pw", CopySource::PasswordTool);
    ownerWentAndTimePasses(10ms);
    EXPECT_EQ(offer(kText, "pw", CopySource::Ordinary, keeper), CopyVerdict::Repeated);
    EXPECT_EQ(offer(kText, "pw", CopySource::Ordinary, keeper), CopyVerdict::Recordable)
        << "then the user copies it anew";
}

TEST_F(CopyJudgeTest, KlippersRestoreIsNeverRecordedAndAChoiceFromItsHistoryIs) {
    offer(kText, "hola");
    judge->ownerWent();
    EXPECT_EQ(offer(kKlipperRestore, "hola"), CopyVerdict::Repeated);
    // The user picks an older entry in Klipper's menu: Klipper offers it without its mark.
    EXPECT_EQ(offer({"text/plain", "UTF8_STRING"}, "older entry"), CopyVerdict::Recordable);
    EXPECT_EQ(offer(kKlipperRestore, "older entry"), CopyVerdict::Repeated);
}

TEST_F(CopyJudgeTest, TheClipboardManagersTakeoverRepeatsTheSameTextOnly) {
    offer(kText, "from a program that quit");
    const CopyOfferer manager{.keeper = true, .clipboardManager = true};
    EXPECT_EQ(offer(kText, "from a program that quit", CopySource::Ordinary, manager),
              CopyVerdict::Repeated);
    EXPECT_EQ(offer(kText, "chosen in its menu", CopySource::Ordinary, manager),
              CopyVerdict::Recordable);
}

// GNOME's compositor offers the text it kept of a copy whose owner went under one MIME type, as its
// own: what was kept out stays out unread, whatever runs now, and a text recorded is not recorded
// again. Programs offer several types; the one a password tool's helper offers alone is still the
// tool's.
TEST_F(CopyJudgeTest, TheCompositorsOfferOfAKeptTextRepeatsTheCopyItKept) {
    const CopyOfferer compositor{.compositor = true};
    const Types kept = {"text/plain;charset=utf-8", "UTF8_STRING", "TARGETS", "TIMESTAMP"};
    const Types program = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TARGETS"};
    struct Case {
        const char* what;
        CopySource before;  // the copy whose owner went
        const char* text;   // then offered under one type
        CopySource now;     // and what the helpers that run then tell
        CopyVerdict verdict;
        bool sourceAsked;
    };
    const Case cases[] = {
        {"a password tool's", CopySource::PasswordTool, "pw", CopySource::Ordinary,
         CopyVerdict::Repeated, false},
        {"one kept out as unknown", CopySource::Unknown, "pw", CopySource::Ordinary,
         CopyVerdict::Repeated, false},
        {"a recorded one", CopySource::Ordinary, "hola", CopySource::Ordinary,
         CopyVerdict::Repeated, true},
        {"a new text", CopySource::Ordinary, "otro", CopySource::Ordinary, CopyVerdict::Recordable,
         true},
        {"a password tool's helper's", CopySource::Ordinary, "pw", CopySource::PasswordTool,
         CopyVerdict::PasswordTool, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offer(program, "hola", c.before, compositor);
        EXPECT_EQ(offer(kept, c.text, c.now, compositor), c.verdict);
        EXPECT_EQ(sourceAsked, c.sourceAsked);
    }
    offer(program, "pw", CopySource::PasswordTool, compositor);
    EXPECT_EQ(offer(program, "nuevo", CopySource::Ordinary, compositor), CopyVerdict::Recordable)
        << "a program's copy through the compositor is new";
    offer(program, "pw", CopySource::PasswordTool);
    EXPECT_EQ(offer(kept, "nuevo", CopySource::Ordinary), CopyVerdict::Recordable)
        << "one type offered by a program of its own is no compositor's";
}

}  // namespace
}  // namespace tavelo::platform
