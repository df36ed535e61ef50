// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupModel.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"

namespace tavelo {
namespace {

// Exercises PopupModel over a real ClipboardStore whose clipboard, settings, loop and log are
// fakes. A test seeds the history, creates the store from it and hands that to a model, then
// changes either one and reads back the filtered entries, the query or the selection. This
// constant is the largest std::size_t, so no entry here can reach the limit.
constexpr std::size_t kNoEntryLimit = std::size_t(-1);

using Items = std::vector<std::string>;

class PopupModelTest : public ::testing::Test {
protected:
    std::shared_ptr<ClipboardStore> storeWith(Items items) {
        // Seeded before the store is created, so that it starts with these entries. Assigning
        // replaces what an earlier call left, which lets one test build a store for each row of
        // its table.
        defaults.values["clipHistory"] = std::move(items);
        return ClipboardStore::create(clipboard, defaults, loop, log, 50, kNoEntryLimit);
    }
    // Copies the text, as views own nothing and a vector of them does not compare with Items.
    static Items strings(const std::vector<std::string_view>& views) {
        return Items(views.begin(), views.end());
    }

    platform::FakeClipboard clipboard;
    platform::FakeDefaultsStore defaults;
    platform::FakeMainLoop loop;
    platform::FakeLog log;
};

TEST_F(PopupModelTest, FilteredMatchesCaseInsensitivelyButNotAccents) {
    struct Case {
        const char* locale;
        Items history;
        std::string query;
        Items expected;
    };
    const Case cases[] = {
        {"es_ES", {}, "", {}},
        {"es_ES", {}, "abc", {}},
        {"es_ES", {"b", "a", "c"}, "", {"b", "a", "c"}},
        {"es_ES", {"xABCx", "Abc", "ab c"}, "abc", {"xABCx", "Abc"}},
        {"es_ES", {"caf\u00e9", "cafe au lait"}, "cafe", {"cafe au lait"}},
        {"es_ES", {"cafe\u0301 solo", "cafeteria"}, "cafe", {"cafeteria"}},
        {"es_ES", {"caf\u00e9"}, "CAFE\u0301", {"caf\u00e9"}},
        {"es_ES", {"a b", "ab ", "ab"}, "ab ", {"ab "}},
        {"es_ES", {"  "}, " ", {"  "}},
        {"es_ES", {"STRASSE", "Stra\u00dfe"}, "stra\u00dfe", {"STRASSE", "Stra\u00dfe"}},
        {"es_ES", {"\u00c1RBOL"}, "\u00e1rbol", {"\u00c1RBOL"}},
        {"es_ES", {"ISTANBUL"}, "istanbul", {"ISTANBUL"}},
        {"tr_TR", {"ISTANBUL", "\u0130STANBUL"}, "istanbul", {"\u0130STANBUL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale + std::string(" / ") + c.query);
        PopupModel model(storeWith(c.history), text::CaseInsensitiveSearch(c.locale));
        model.setQuery(c.query);
        EXPECT_EQ(strings(model.filtered()), c.expected);
    }
}

TEST_F(PopupModelTest, FilteredFollowsTheHistoryAsItChanges) {
    auto store = storeWith({"apple", "banana"});
    PopupModel model(store);
    model.setQuery("an");
    EXPECT_EQ(strings(model.filtered()), Items{"banana"});
    store->add("mango");
    // The query is still "an" and was not set again; the new entry comes first.
    EXPECT_EQ(strings(model.filtered()), (Items{"mango", "banana"}));
    store->remove("banana");
    EXPECT_EQ(strings(model.filtered()), Items{"mango"});
}

TEST_F(PopupModelTest, EveryQueryWriteResetsTheSelectionAndAnnouncesTwice) {
    PopupModel model(storeWith({"a", "b", "c"}));
    std::vector<std::pair<std::string, std::int64_t>> seen;
    // Records what a subscriber reads from the model during each announcement. Setting the query
    // gives two, {"", 2} and then {"a", 2}: the query changes between them, and the selection goes
    // to 0 only after the second. Writing the same query again still announces twice.
    auto watch = model.subscribe([&] { seen.emplace_back(model.query(), model.selected()); });

    model.setSelected(2);
    model.setQuery("a");
    model.setSelected(1);
    model.setQuery("a");
    EXPECT_EQ(model.selected(), 0);
    // Each announcement sees the values from before the write.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"", 0}, {"", 2}, {"a", 2}, {"a", 0}, {"a", 1}, {"a", 1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(PopupModelTest, SelectionIsNotBoundedByTheModel) {
    auto store = storeWith({"a", "b", "c"});
    PopupModel model(store);
    model.setSelected(2);
    store->clear();
    // The selection outlives the entries it pointed to, so whoever indexes filtered() with it must
    // check the range first.
    EXPECT_EQ(model.selected(), 2);
    EXPECT_TRUE(model.filtered().empty());
    model.setSelected(-1);
    EXPECT_EQ(model.selected(), -1);
}

}  // namespace
}  // namespace tavelo
