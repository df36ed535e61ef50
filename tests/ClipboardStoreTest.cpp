// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/ClipboardStore.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeLog.h"
#include "platform/fake/FakeMainLoop.h"

namespace tavelo {
namespace {

constexpr std::size_t kEntryLimit = 1000;

using platform::FakeClipboard;
using platform::FakeDefaultsStore;
using platform::FakeMainLoop;
using Items = std::vector<std::string>;
using namespace std::chrono_literals;

class ClipboardStoreTest : public ::testing::Test {
protected:
    explicit ClipboardStoreTest(FakeClipboard::Watch watch = FakeClipboard::Watch::Notifies)
        : clipboard(watch) {}

    std::shared_ptr<ClipboardStore> makeStore(std::int64_t maxItems = 50) {
        auto store = ClipboardStore::create(clipboard, defaults, loop, log, maxItems, kEntryLimit);
        subscription = store->subscribe([this] { ++announcements; });
        return store;
    }
    Items saved() const {
        return std::get<Items>(defaults.values.at(std::string(ClipboardStore::kDefaultsKey)));
    }
    void tick() { loop.advance(ClipboardStore::kPollInterval); }

    FakeClipboard clipboard;
    FakeDefaultsStore defaults;
    FakeMainLoop loop;
    platform::FakeLog log;
    int announcements = 0;
    ChangeNotifier::Subscription subscription;
};

TEST_F(ClipboardStoreTest, AddAnnouncesEachStepAndSaves) {
    struct Case {
        const char* name;
        Items before;
        std::int64_t maxItems;
        std::string text;
        Items after;
        int announcements;
    };
    const Case cases[] = {
        {"new text goes first", {"b", "c"}, 50, "a", {"a", "b", "c"}, 2},
        {"text already first stays", {"a", "b"}, 50, "a", {"a", "b"}, 2},
        {"text in the middle moves up", {"a", "b", "c"}, 50, "b", {"b", "a", "c"}, 2},
        {"full list drops the oldest", {"a", "b", "c"}, 3, "d", {"d", "a", "b"}, 3},
        {"one below the cap cuts nothing", {"a", "b"}, 3, "c", {"c", "a", "b"}, 2},
        {"case and trailing space differ", {"Abc", "abc"}, 50, "abc ", {"abc ", "Abc", "abc"}, 2},
        {"canonically equal texts are one",
         {"caf\u00e9", "x"},
         50,
         "cafe\u0301",
         {"cafe\u0301", "x"},
         2},
        {"every copy of a duplicate goes", {"a", "b", "a"}, 50, "a", {"a", "b"}, 2},
        {"empty text is added", {"a"}, 50, "", {"", "a"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = FakeDefaultsStore();
        defaults.values["clipHistory"] = c.before;
        announcements = 0;
        auto store = makeStore(c.maxItems);
        store->add(c.text);
        EXPECT_EQ(store->items(), c.after);
        EXPECT_EQ(saved(), c.after);
        EXPECT_EQ(announcements, c.announcements);
        EXPECT_EQ(defaults.writes, 1);
    }
}

TEST_F(ClipboardStoreTest, LoadsTheSavedListExactlyAndCutsOnTheNextAdd) {
    Items seventy;
    for (int i = 0; i < 70; ++i) {
        seventy.push_back("entry " + std::to_string(i));
    }
    defaults.values["clipHistory"] = seventy;
    auto store = makeStore();
    EXPECT_EQ(store->items(), seventy);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(defaults.writes, 0);

    store->add("new");
    ASSERT_EQ(store->items().size(), 50u);
    EXPECT_EQ(store->items()[0], "new");
    EXPECT_EQ(store->items()[49], "entry 48");
    EXPECT_EQ(announcements, 3);
}

TEST_F(ClipboardStoreTest, AbsentOrMistypedSavedValueStartsEmptyWithoutWriting) {
    for (const auto& value : {std::optional<FakeDefaultsStore::Value>(),
                              std::optional<FakeDefaultsStore::Value>(std::string("not a list"))}) {
        defaults = FakeDefaultsStore();
        if (value) {
            defaults.values["clipHistory"] = *value;
        }
        auto store = makeStore();
        EXPECT_TRUE(store->items().empty());
        EXPECT_EQ(defaults.writes, 0);
    }
}

TEST_F(ClipboardStoreTest, DuplicatesFromTheSavedListStayUntilTouched) {
    defaults.values["clipHistory"] = Items{"a", "b", "a", "c"};
    auto store = makeStore();
    store->add("c");
    EXPECT_EQ(store->items(), (Items{"c", "a", "b", "a"}));
    store->remove("a");
    EXPECT_EQ(store->items(), (Items{"c", "b"}));
}

TEST_F(ClipboardStoreTest, RemoveAndClearAlwaysAnnounceOnceAndSave) {
    defaults.values["clipHistory"] = Items{"a", "caf\u00e9", "b"};
    auto store = makeStore();

    store->remove("cafe\u0301");
    EXPECT_EQ(store->items(), (Items{"a", "b"}));
    store->remove("missing");
    EXPECT_EQ(store->items(), (Items{"a", "b"}));
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(defaults.writes, 2);

    store->clear();
    store->clear();
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(saved(), Items{});
    EXPECT_EQ(announcements, 4);
    EXPECT_EQ(defaults.writes, 4);
}

TEST_F(ClipboardStoreTest, AnnouncementComesBeforeTheValueChanges) {
    auto store = makeStore();
    std::vector<Items> seen;
    auto watch = store->subscribe([&] { seen.push_back(store->items().toVector()); });
    store->add("a");
    EXPECT_EQ(seen, (std::vector<Items>{{}, {}}));
}

// The watcher's rules hold whether the clipboard tells of each write or has to be polled.
class WatcherTest : public ClipboardStoreTest,
                    public ::testing::WithParamInterface<FakeClipboard::Watch> {
protected:
    WatcherTest() : ClipboardStoreTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(, WatcherTest,
                         ::testing::Values(FakeClipboard::Watch::Notifies,
                                           FakeClipboard::Watch::MustBePolled),
                         [](const auto& info) {
                             return info.param == FakeClipboard::Watch::Notifies ? "Notified"
                                                                                 : "Polled";
                         });

class PolledWatcherTest : public ClipboardStoreTest {
protected:
    PolledWatcherTest() : ClipboardStoreTest(FakeClipboard::Watch::MustBePolled) {}
};

TEST_P(WatcherTest, ContentPresentAtStartIsNeverRecorded) {
    clipboard.copy("there before");
    auto store = makeStore();
    tick();
    tick();
    EXPECT_TRUE(store->items().empty());
    clipboard.copy("copied after");
    tick();
    EXPECT_EQ(store->items(), Items{"copied after"});
}

TEST_P(WatcherTest, PollSkipsWhatMustNotBeRecordedAndMovesOn) {
    using Types = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::optional<std::string> text;
        Types types;
        bool recorded;
    };
    const Case cases[] = {
        {"plain text", "hello", Types({"UTF8_STRING"}), true},
        {"outer white space is kept", "  hi\n", Types({"UTF8_STRING"}), true},
        {"no type list", "hello", std::nullopt, true},
        {"blank text", " \t\n\r\u00a0\u2028 ", Types({"UTF8_STRING"}), false},
        {"empty text", "", Types({"UTF8_STRING"}), false},
        {"no plain text", std::nullopt, Types({"image/png"}), false},
        {"concealed", "pa55word", Types({"UTF8_STRING", std::string(platform::kConcealedType)}),
         false},
        {"transient", "otp", Types({std::string(platform::kTransientType), "UTF8_STRING"}), false},
        {"marker names compared whole", "x", Types({"org.nspasteboard.ConcealedTypeX"}), true},
        {"a text at the size limit", std::string(kEntryLimit, 'x'), Types({"UTF8_STRING"}), true},
        {"a text past it", std::string(kEntryLimit + 1, 'x'), Types({"UTF8_STRING"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = FakeDefaultsStore();
        auto store = makeStore();
        clipboard.copy(c.text, c.types);
        tick();
        EXPECT_EQ(store->lastChange(), clipboard.changeCount());
        EXPECT_EQ(store->items().size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(store->items()[0], *c.text);
        }
        // Skipped content stays skipped while it stays on the clipboard.
        tick();
        EXPECT_EQ(store->items().size(), c.recorded ? 1u : 0u);
    }
    // Only the text past the limit is worth a word, once.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "A copied text of 1001 bytes was not recorded: entries are limited to 1000 bytes");
}

TEST_F(PolledWatcherTest, TwoCopiesWithinOneIntervalRecordOnlyTheSecond) {
    auto store = makeStore();
    clipboard.copy("first");
    clipboard.copy("second");
    tick();
    EXPECT_EQ(store->items(), Items{"second"});
}

TEST_P(WatcherTest, CopyingATextAgainMovesItToTheTop) {
    auto store = makeStore();
    for (const char* text : {"a", "b", "a"}) {
        clipboard.copy(text);
        tick();
    }
    EXPECT_EQ(store->items(), (Items{"a", "b"}));
}

TEST_F(PolledWatcherTest, PollsEveryHalfSecond) {
    auto store = makeStore();
    EXPECT_EQ(loop.timerCount(), 1u);
    clipboard.copy("a");
    loop.advance(499ms);
    EXPECT_TRUE(store->items().empty());
    loop.advance(1ms);
    EXPECT_EQ(store->items(), Items{"a"});
}

TEST_P(WatcherTest, CopyToPasteboardIsNotRecordedAgain) {
    defaults.values["clipHistory"] = Items{"a", "b"};
    auto store = makeStore();
    store->copyToPasteboard("b");
    EXPECT_EQ(clipboard.plainText(), "b");
    EXPECT_EQ(store->lastChange(), clipboard.changeCount());
    EXPECT_EQ(store->items(), (Items{"b", "a"}));
    EXPECT_EQ(saved(), (Items{"b", "a"}));
    const int writes = defaults.writes;
    tick();
    tick();
    EXPECT_EQ(defaults.writes, writes);
    clipboard.copy("c");
    tick();
    EXPECT_EQ(store->items(), (Items{"c", "b", "a"}));
}

TEST_P(WatcherTest, ALookAfterTheStoreIsGoneDoesNothing) {
    auto store = makeStore();
    subscription = {};
    std::weak_ptr<ClipboardStore> weak = store;
    store.reset();
    EXPECT_TRUE(weak.expired());
    clipboard.copy("late");
    tick();
    EXPECT_EQ(defaults.writes, 0);
}

TEST_F(ClipboardStoreTest, ACopyIsRecordedOnTheNextTurnOfTheLoopWithNoTimer) {
    auto store = makeStore();
    clipboard.copy("a");
    // Not from inside the clipboard's call, which may be in the middle of its own work.
    EXPECT_TRUE(store->items().empty());
    loop.runQueued();
    EXPECT_EQ(store->items(), Items{"a"});
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.now(), 0ms);
}

TEST_F(ClipboardStoreTest, CopiesFasterThanAPollAreEachRecordedInOrder) {
    auto store = makeStore();
    for (const char* text : {"one", "two", "three", "two"}) {
        clipboard.copy(text);
        loop.runQueued();
    }
    EXPECT_EQ(store->items(), (Items{"two", "three", "one"}));
    EXPECT_EQ(loop.now(), 0ms);
}

}  // namespace
}  // namespace tavelo
