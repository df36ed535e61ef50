// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/KeyCommands.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"

namespace tavelo::popup {
namespace {

// The largest std::size_t, passed as the last limit of the store so that no history in the table
// can reach it.
constexpr std::size_t kNoEntryLimit = std::size_t(-1);

using Items = std::vector<std::string>;

// Takes the place of the panel: it only counts the hides and keeps the picked texts in order. A
// row can therefore tell a pick from a hide: the return rows expect one text and no hide, the
// escape rows one hide and no text.
struct RecordedActions : PanelActions {
    void hidePanel() override { ++hides; }
    void pick(const std::string& text) override { picks.push_back(text); }
    int hides = 0;
    Items picks;
};

// A press that carries no characters at all, with both texts unset rather than empty. With
// Key::Other it leaves the handler nothing to go by, and the table expects such a press not to be
// consumed, with command or without.
KeyPress key(Key k, bool command = false, bool control = false) {
    return {k, command, control, std::nullopt, std::nullopt};
}
// A press whose two texts agree, as when no modifier changes what the key gives. An empty string
// is still a text that is set, unlike the unset ones of key().
KeyPress typed(std::string characters, bool command = false, bool control = false) {
    return {Key::Other, command, control, characters, characters};
}
// Here the two texts differ: the characters are a control character and only the last field holds
// the digit or letter. The command-3 row can pick its entry only if the handler reads that last
// field.
KeyPress withCommand(std::string ignoringModifiers) {
    return {Key::Other, true, false, std::string("\x01"), ignoringModifiers};
}

// Rows fill this by position: the state before the press, the press, then what is expected after
// it. A field added in the middle shifts all the values behind it in each row.
struct Case {
    const char* name;
    Items history;
    std::string query;
    // Counts from 0 in the filtered list and may lie beyond its end: one row sets 5 with three
    // entries and expects the 5 to stay.
    std::int64_t selected;
    KeyPress press;
    // True also where the key changes nothing, such as down on the last row. False means the press
    // is left for others to handle, and those rows expect query, selection and history untouched.
    bool consumed;
    std::string queryAfter;
    std::int64_t selectedAfter;
    Items picks;
    int hides;
    // Differs from history only in the rows where command-delete removes an entry.
    Items historyAfter;
};

class KeyCommandsTest : public ::testing::TestWithParam<Case> {};

// Each row gets its own store and model over fakes, has one press handled, and is then compared on
// all it could have changed: the result, the query, the selection, the recorded actions and the
// history.
TEST_P(KeyCommandsTest, HandlesTheKey) {
    const Case& c = GetParam();
    platform::FakeClipboard clipboard;
    platform::FakeDefaultsStore defaults;
    platform::FakeMainLoop loop;
    platform::FakeLog log;
    // The entries reach the store through the defaults, so they are put there before it is
    // created.
    defaults.values["clipHistory"] = c.history;
    auto store = ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
    PopupModel model(store, text::CaseInsensitiveSearch("es_ES"));
    model.setQuery(c.query);
    // Set after the query, so that the press finds this selection whatever setQuery does to it.
    model.setSelected(c.selected);
    RecordedActions actions;

    EXPECT_EQ(handleKey(c.press, model, actions), c.consumed);
    EXPECT_EQ(model.query(), c.queryAfter);
    EXPECT_EQ(model.selected(), c.selectedAfter);
    EXPECT_EQ(actions.picks, c.picks);
    EXPECT_EQ(actions.hides, c.hides);
    EXPECT_EQ(store->items(), c.historyAfter);
    // A removal has to reach the defaults as well as the store. The test does not run the loop in
    // between, so the shorter list must be there once handleKey has returned. Rows that expect no
    // change say nothing about what was written.
    if (c.historyAfter != c.history) {
        EXPECT_EQ(std::get<Items>(defaults.values.at("clipHistory")), c.historyAfter);
    }
}

const Items abc = {"a1", "b2", "c3"};
// Each text is its row's number counted from one, which shows how the digits count: command-3
// picks "3", the entry at index 2.
const Items five = {"1", "2", "3", "4", "5"};

INSTANTIATE_TEST_SUITE_P(
    Table, KeyCommandsTest,
    ::testing::Values(
        Case{"escape hides", abc, "", 1, key(Key::Escape), true, "", 1, {}, 1, abc},
        Case{"shift-escape still hides",
             abc,
             "",
             0,
             key(Key::Escape, false, true),
             true,
             "",
             0,
             {},
             1,
             abc},
        Case{"return picks the selected row",
             abc,
             "",
             1,
             key(Key::Return),
             true,
             "",
             1,
             {"b2"},
             0,
             abc},
        Case{"command-return picks too",
             abc,
             "",
             2,
             key(Key::Return, true),
             true,
             "",
             2,
             {"c3"},
             0,
             abc},
        Case{"keypad enter picks", abc, "", 0, key(Key::KeypadEnter), true, "", 0, {"a1"}, 0, abc},
        Case{"return picks from the filtered list",
             abc,
             "3",
             0,
             key(Key::Return),
             true,
             "3",
             0,
             {"c3"},
             0,
             abc},
        Case{"return beyond the list does nothing",
             abc,
             "",
             5,
             key(Key::Return),
             true,
             "",
             5,
             {},
             0,
             abc},
        Case{"return on an empty list", {}, "", 0, key(Key::Return), true, "", 0, {}, 0, {}},
        Case{"down moves", abc, "", 0, key(Key::Down), true, "", 1, {}, 0, abc},
        Case{"down stops at the last row", abc, "", 2, key(Key::Down), true, "", 2, {}, 0, abc},
        Case{"down on an empty list", {}, "", 0, key(Key::Down), true, "", 0, {}, 0, {}},
        Case{"control-down still moves",
             abc,
             "",
             0,
             key(Key::Down, false, true),
             true,
             "",
             1,
             {},
             0,
             abc},
        Case{"up moves", abc, "", 2, key(Key::Up), true, "", 1, {}, 0, abc},
        Case{"up stops at the first row", abc, "", 0, key(Key::Up), true, "", 0, {}, 0, abc},
        Case{"command-delete removes the selected entry",
             abc,
             "",
             1,
             key(Key::Backspace, true),
             true,
             "",
             1,
             {},
             0,
             {"a1", "c3"}},
        Case{"command-delete on the last row selects the new last",
             abc,
             "",
             2,
             key(Key::Backspace, true),
             true,
             "",
             1,
             {},
             0,
             {"a1", "b2"}},
        Case{"command-delete on the only entry",
             {"only"},
             "",
             0,
             key(Key::Backspace, true),
             true,
             "",
             0,
             {},
             0,
             {}},
        Case{"command-delete on an empty list",
             {},
             "",
             0,
             key(Key::Backspace, true),
             true,
             "",
             0,
             {},
             0,
             {}},
        Case{"delete removes the last character",
             abc,
             "ab",
             2,
             key(Key::Backspace),
             true,
             "a",
             0,
             {},
             0,
             abc},
        Case{"delete removes a letter with its accent",
             abc,
             "cafe\u0301",
             0,
             key(Key::Backspace),
             true,
             "caf",
             0,
             {},
             0,
             abc},
        Case{"delete on an empty query", abc, "", 2, key(Key::Backspace), true, "", 2, {}, 0, abc},
        Case{"command-3 picks the third row",
             five,
             "",
             0,
             withCommand("3"),
             true,
             "",
             0,
             {"3"},
             0,
             five},
        Case{"command-5 beyond three rows does nothing",
             abc,
             "",
             0,
             withCommand("5"),
             true,
             "",
             0,
             {},
             0,
             abc},
        Case{"command-1 on an empty list", {}, "", 0, withCommand("1"), true, "", 0, {}, 0, {}},
        Case{"command-0 is not consumed", abc, "", 0, withCommand("0"), false, "", 0, {}, 0, abc},
        Case{"command-v is not consumed", abc, "", 0, withCommand("v"), false, "", 0, {}, 0, abc},
        Case{"command with no characters",
             abc,
             "",
             0,
             key(Key::Other, true),
             false,
             "",
             0,
             {},
             0,
             abc},
        Case{"typing appends and resets the selection",
             abc,
             "a",
             2,
             typed("b"),
             true,
             "ab",
             0,
             {},
             0,
             abc},
        Case{"shift gives capitals", abc, "", 0, typed("B"), true, "B", 0, {}, 0, abc},
        Case{"composed text is appended whole",
             abc,
             "",
             0,
             typed("\u00e9\U0001F600"),
             true,
             "\u00e9\U0001F600",
             0,
             {},
             0,
             abc},
        Case{"control with a letter is not consumed",
             abc,
             "x",
             1,
             typed("v", false, true),
             false,
             "x",
             1,
             {},
             0,
             abc},
        Case{"tab is not consumed", abc, "", 1, typed("\t"), false, "", 1, {}, 0, abc},
        Case{"function-key characters are not consumed",
             abc,
             "",
             1,
             typed("\uf702"),
             false,
             "",
             1,
             {},
             0,
             abc},
        Case{"a dead key gives nothing to type", abc, "", 1, typed(""), false, "", 1, {}, 0, abc},
        Case{"no characters at all", abc, "", 1, key(Key::Other), false, "", 1, {}, 0, abc}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the names must be
        // unique: "shift-escape still hides" becomes shift_escape_still_hides, and two names that
        // differ only in punctuation would clash.
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

}  // namespace
}  // namespace tavelo::popup
