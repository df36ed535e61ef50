// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/WriteBehindDefaults.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/fake/FakeDefaultsStore.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

using List = std::vector<std::string>;

// A file store whose writes wait until the test lets them go, and that counts what it wrote.
class HeldStore : public FakeDefaultsStore {
public:
    void setStringList(std::string_view key, const TextList& value) override {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        lists.push_back(value.toVector());
        firstTexts.push_back(value.empty() ? nullptr : &value[0]);
        FakeDefaultsStore::setStringList(key, value);
    }
    void waitUntilAWriteStarted() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    // As written, in order, and where each list's first text was.
    std::vector<List> lists;
    std::vector<const std::string*> firstTexts;
};

// Hands the writes on to a store the test keeps.
class ForwardedTo : public DefaultsStore {
public:
    explicit ForwardedTo(HeldStore& held) : held_(held) {}
    std::optional<List> stringList(std::string_view key) const override {
        return held_.stringList(key);
    }
    std::optional<std::string> string(std::string_view key) const override {
        return held_.string(key);
    }
    void setStringList(std::string_view key, const TextList& value) override {
        held_.setStringList(key, value);
    }
    void setString(std::string_view key, std::string_view value) override {
        held_.setString(key, value);
    }

private:
    HeldStore& held_;
};

TEST(WriteBehindDefaultsTest, WritesReturnAtOnceAndTheNewestOfEachKeyReachesTheFile) {
    HeldStore held;
    held.MemoryDefaultsStore::setString("panelOrigin", "{1, 2}");
    {
        WriteBehindDefaults defaults(std::make_unique<ForwardedTo>(held), {"panelOrigin"});
        defaults.setStringList("clipHistory", {"a"});
        held.waitUntilAWriteStarted();
        // Read ahead: answered while the file is busy.
        EXPECT_EQ(defaults.string("panelOrigin"), "{1, 2}");
        // The file is busy: these return, and read back, while it writes.
        defaults.setStringList("clipHistory", {"b", "a"});
        defaults.setStringList("clipHistory", {"c", "b", "a"});
        defaults.setString("panelOrigin", "{5, 6}");
        EXPECT_EQ(defaults.stringList("clipHistory"), (List{"c", "b", "a"}));
        EXPECT_EQ(defaults.string("panelOrigin"), "{5, 6}");
        EXPECT_EQ(defaults.string("clipHistory"), std::nullopt) << "a list is no string";
        held.release();
    }  // what is pending is written before the store is gone
    EXPECT_EQ(held.lists, (std::vector<List>{{"a"}, {"c", "b", "a"}}));
    EXPECT_EQ(held.MemoryDefaultsStore::string("panelOrigin"), "{5, 6}");
}

// A history of large texts is written after every copy: the writer shares the texts it is
// handed, as copying them all would hold the event loop for as long as that takes.
TEST(WriteBehindDefaultsTest, AListReachesTheFileWithTheTextsItWasHandedNotCopies) {
    HeldStore held;
    held.release();
    const TextList history{std::string(1 << 20, 'h'), "short"};
    {
        WriteBehindDefaults defaults(std::make_unique<ForwardedTo>(held), {});
        defaults.setStringList("clipHistory", history);
    }
    ASSERT_EQ(held.firstTexts.size(), 1u);
    EXPECT_EQ(held.firstTexts[0], &history[0]);
}

TEST(WriteBehindDefaultsTest, WhatWasNeverWrittenHereIsReadFromTheFile) {
    HeldStore held;
    held.MemoryDefaultsStore::setStringList("clipHistory", {"saved"});
    held.release();
    WriteBehindDefaults defaults(std::make_unique<ForwardedTo>(held), {});
    EXPECT_EQ(defaults.stringList("clipHistory"), (List{"saved"}));
    EXPECT_EQ(defaults.string("panelOrigin"), std::nullopt);
    defaults.setStringList("clipHistory", {"new", "saved"});
    // Once written, the list is read back from the file, which alone keeps it.
    ASSERT_TRUE(test::eventually([&] {
        const std::lock_guard lock(held.mutex);
        return held.lists.size() == 1;
    }));
    EXPECT_EQ(defaults.stringList("clipHistory"), (List{"new", "saved"}));
}

}  // namespace
}  // namespace tavelo::platform
