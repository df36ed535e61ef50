// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/FileDefaultsStore.h"

#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fstream>

#include <csignal>

#include <filesystem>

#include "platform/fake/FakeLog.h"
#include "platform/file/JsonEncoder.h"
#include "platform/file/JsonReader.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Exercises the JSON conversion on strings alone, then the defaults store on real files in a
// temporary folder of each test's own. The usual pattern is to let one store write in an inner
// scope and then open another on the same path, so that what is compared came from disk and not
// from memory. Damaged, missing, linked and unwritable files are set up by hand before or between
// stores. The stores of a test share one log, so its line counts add up over them, and an empty
// log at the end shows that no step complained.
class FileDefaultsStoreTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder = test::makeTemporaryDirectory();
    // Built from folder, so it must stay declared after it. Neither parent folder exists yet: a
    // test that places a file by hand creates them first, and the others leave that to the store.
    fs::path file = folder / "config" / "tavelo" / "defaults.json";
    FakeLog log;
};

TEST(StoreJsonTest, RoundTripsEveryString) {
    // The length 12 takes in the literal's own terminator: 11 characters up to \x01 and then a
    // NUL. The string thus has a NUL both inside and at its end, and either would be lost if the
    // text were handled as a C string.
    const DefaultsValues values = {
        {"clipHistory",
         std::vector<std::string>{"plain", "quote \" and \\ back", "lines\n\r\ttabs",
                                  std::string("nul \0 and \x01", 12), "caf\u00e9 \U0001F600", ""}},
        {"empty", std::vector<std::string>{}},
        {"panelOrigin", std::string("{255, 201}")},
    };
    EXPECT_EQ(decodeJson(encodeJson(values)).values, values);
}

TEST(StoreJsonTest, ReadsJsonWrittenByOthersAndKeepsWhatItDoesNotUse) {
    // The key "a" appears twice and the later list replaces the earlier one whole, without
    // merging. The earlier list still has to parse, with its surrogate pair and escaped slash.
    const auto decoded = decodeJson(
        R"( {"a": ["x\u00e9\ud83d\ude00", "\/"], "n": 5, "mixed": ["s", 1], "o": {"k": [true, null]},
             "s": "t", "a": ["last", "wins"]} )");
    ASSERT_TRUE(decoded.values) << decoded.problem;
    const auto& values = *decoded.values;
    EXPECT_EQ(std::get<std::vector<std::string>>(values.at("a")),
              (std::vector<std::string>{"last", "wins"}));
    EXPECT_EQ(std::get<std::string>(values.at("s")), "t");
    // Values that are neither a string nor a list of strings are carried as JSON text. That text
    // is compact, so ["s", 1] comes back without its space, and one number among strings makes the
    // whole list such a value.
    EXPECT_EQ(std::get<OtherJson>(values.at("n")).json, "5");
    EXPECT_EQ(std::get<OtherJson>(values.at("mixed")).json, R"(["s",1])");
    EXPECT_EQ(std::get<OtherJson>(values.at("o")).json, R"({"k":[true,null]})");
    EXPECT_EQ(decodeJson(encodeJson(values)).values, values) << "written back as it was";
}

TEST(StoreJsonTest, RefusesWhatIsNotOneObjectSaying) {
    // 50,000 brackets each way would exhaust the stack of a reader that recursed without a limit;
    // the refusal has to come from counting levels.
    const std::string deep =
        "{\"clipHistory\": " + std::string(50000, '[') + std::string(50000, ']') + "}";
    // Besides broken syntax, the cases cover a raw control character inside a string, a low
    // surrogate with no high one before it, and a lone Latin-1 byte (\xe9), which is refused as
    // encoding and not as syntax.
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty"},
        {"[]", "not one JSON object"},
        {"\"s\"", "not one JSON object"},
        {"{", "not JSON"},
        {"{\"a\": [\"x\"}", "not JSON"},
        {"{\"a\": \"x\"} extra", "not JSON"},
        {"{\"a\": \"\x01\"}", "not JSON"},
        {"{\"a\": \"\\q\"}", "not JSON"},
        {"{\"lone\": \"\\udc00\"}", "not JSON"},
        {"{\"a\": \"caf\xe9\"}", "not UTF-8"},
        {deep, "nested more than 64 levels deep"},
    };
    for (const auto& [text, problem] : cases) {
        const auto decoded = decodeJson(text);
        EXPECT_FALSE(decoded.values) << text.substr(0, 40);
        EXPECT_NE(decoded.problem.find(problem), std::string::npos)
            << text.substr(0, 40) << ": " << decoded.problem;
    }
}

TEST_F(FileDefaultsStoreTest, MissingFileReadsAsAbsentAndFirstWriteCreatesItPrivately) {
    {
        FileDefaultsStore store(file, log);
        // Reading a missing file gives no value, and neither opening nor reading may create it:
        // the check for the file comes before the first set.
        EXPECT_FALSE(store.stringList("clipHistory"));
        EXPECT_FALSE(store.string("panelOrigin"));
        EXPECT_FALSE(fs::exists(file));
        store.setStringList("clipHistory", {"b", "a"});
        store.setString("panelOrigin", "{1, 2}");
    }
    struct stat info = {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: owner only, for the file and for
    // the folder created with it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    FileDefaultsStore reopened(file, log);
    EXPECT_EQ(reopened.stringList("clipHistory"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(reopened.string("panelOrigin"), "{1, 2}");
    // Must be empty here, so that the single line counted at the end comes from the mismatched
    // reads alone.
    EXPECT_TRUE(log.lines.empty());
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
    // Typed: a list is not a string, nor a string a list (and a copy of a file whose value is
    // not what its reader wants is kept before anything is written over it).
    EXPECT_FALSE(reopened.string("clipHistory"));
    EXPECT_FALSE(reopened.stringList("panelOrigin"));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(FileDefaultsStoreTest, ListsLeftToTheFileAreReadBackWhenNeeded) {
    const std::vector<std::string> history = {"newest", "line\nbreak", "caf\u00e9"};
    {
        FileDefaultsStore store(file, log);
        store.setStringList("clipHistory", history);
        store.setString("panelOrigin", "{1, 2}");  // rewrites the file with the list read back
        // Asked twice, because handing the list over must not use it up: the second call has to
        // give the same answer as the first.
        EXPECT_EQ(store.stringList("clipHistory"), history);
        EXPECT_EQ(store.stringList("clipHistory"), history);
    }
    FileDefaultsStore reopened(file, log);
    EXPECT_EQ(reopened.stringList("clipHistory"), history);  // handed over as loaded
    reopened.setString("panelOrigin", "{3, 4}");
    // The list was already handed over before this store rewrote the file for another key, so the
    // rewrite must have carried the list along and left it readable.
    EXPECT_EQ(reopened.stringList("clipHistory"), history);
    FileDefaultsStore third(file, log);
    EXPECT_EQ(third.stringList("clipHistory"), history);
    EXPECT_EQ(third.string("panelOrigin"), "{3, 4}");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileDefaultsStoreTest, AFileReadAheadIsTakenOnlyWhileItIsStillTheOneRead) {
    // The store lives only inside the call, so whatever it saves is on disk when save returns.
    const auto save = [&](const std::vector<std::string>& history) {
        FileDefaultsStore store(file, log);
        store.setStringList("clipHistory", history);
    };
    const std::vector<std::string> old = {"uno", "dos"};
    const std::vector<std::string> newer = {"tres", "dos"};  // as long
    save(old);
    {
        FileDefaultsStore store(file, log, FileDefaultsStore::ReadAhead(file));
        EXPECT_EQ(store.stringList("clipHistory"), old);
        store.setStringList("clipHistory", newer);  // and it writes as any store
    }
    FileDefaultsStore reopened(file, log);
    EXPECT_EQ(reopened.stringList("clipHistory"), newer);

    // Saved anew (a file of its own put in place), or written over where it is, between the
    // reading ahead and the store: the file as it is now.
    save(old);
    // Holds the file as it was before the next save; the store given it must notice the change and
    // return the newer list.
    FileDefaultsStore::ReadAhead beforeASave(file);
    save(newer);
    EXPECT_EQ(FileDefaultsStore(file, log, std::move(beforeASave)).stringList("clipHistory"),
              newer);
    save(old);
    FileDefaultsStore::ReadAhead beforeAWrite(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's grain
    const std::string now = readFile(file);
    std::string changed = now;
    // Three letters for three, so the file keeps its size and a comparison of sizes alone would
    // miss the change.
    changed.replace(changed.find("uno"), 3, "una");
    // Opening for both reading and writing does not truncate or replace the file, so the bytes
    // change in place and it stays the same file on disk. With the size equal too, the
    // modification time is what is left to differ, hence the pause above.
    std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << changed;
    EXPECT_EQ(FileDefaultsStore(file, log, std::move(beforeAWrite)).stringList("clipHistory"),
              (std::vector<std::string>{"una", "dos"}));

    // Read ahead where there was none yet, or not readable then.
    fs::remove(file);
    FileDefaultsStore::ReadAhead beforeTheFirst(file);
    save(old);
    EXPECT_EQ(FileDefaultsStore(file, log, std::move(beforeTheFirst)).stringList("clipHistory"),
              old);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileDefaultsStoreTest, UnreadableFileIsMovedAsideNeverOverwritten) {
    fs::create_directories(file.parent_path());
    writeFile(file, "{\"clipHistory\": [\"cut off");
    {
        FileDefaultsStore store(file, log);
        EXPECT_FALSE(store.stringList("clipHistory"));
        // The damage is logged once, and the save that follows must go to a new file and add no
        // line.
        ASSERT_EQ(log.lines.size(), 1u);
        store.setStringList("clipHistory", {"new"});
    }
    // Nested too deep for any reader: refused whole, never read into a crash.
    writeFile(file, "{\"clipHistory\": " + std::string(50000, '[') + std::string(50000, ']') + "}");
    // Nothing is read through this store: the second log line has to come from constructing it.
    FileDefaultsStore second(file, log);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("nested more than"), std::string::npos) << log.lines[1];

    std::vector<std::string> asideContents;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path() != file) {
            asideContents.push_back(readFile(entry.path()));
            // Whoever reads the log must be able to find the old data, so every file set aside has
            // to be named there by its full path.
            const auto named = [&](const std::string& line) {
                return line.find(entry.path().string()) != std::string::npos;
            };
            EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), named));
        }
    }
    // Directory order is unspecified, so the contents are sorted by size: the short cut-off text
    // first, the deep one second.
    std::sort(asideContents.begin(), asideContents.end(),
              [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ASSERT_EQ(asideContents.size(), 2u);
    EXPECT_EQ(asideContents[0], "{\"clipHistory\": [\"cut off");
    // 16 characters before the brackets, 100,000 brackets and the closing brace make 100,017.
    EXPECT_EQ(asideContents[1].size(), 100017u) << "the deep one, whole";

    // A file that cannot be read at all (a folder where the file should be) goes aside too.
    fs::remove(file);
    // The folder has something in it, so it can be neither read as a file nor simply replaced by
    // one.
    fs::create_directories(file / "in the way");
    FileDefaultsStore third(file, log);
    EXPECT_NE(log.lines.back().find("cannot be read"), std::string::npos) << log.lines.back();
    third.setStringList("clipHistory", {"after"});
    EXPECT_EQ(FileDefaultsStore(file, log).stringList("clipHistory"),
              std::vector<std::string>{"after"});
}

TEST_F(FileDefaultsStoreTest, AHistoryOfTheWrongShapeIsKeptBeforeItIsReplaced) {
    fs::create_directories(file.parent_path());
    // Each shape is valid JSON, so the file as a whole loads; only the history is unusable. The
    // other members must therefore survive the next save.
    for (const std::string history :
         {R"(["a", 7, "b", null])", R"("just a string")", R"({"an": "object"})"}) {
        SCOPED_TRACE(history);
        const std::string content =
            "{\"clipHistory\": " + history + ", \"panelOrigin\": \"{1, 2}\", \"later\": 3}";
        writeFile(file, content);
        // The log belongs to the fixture and would otherwise still hold the line of the shape
        // before.
        log.lines.clear();
        FileDefaultsStore store(file, log);
        EXPECT_FALSE(store.stringList("clipHistory"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("not a list of strings"), std::string::npos) << log.lines[0];
        store.setStringList("clipHistory", {"new"});

        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path() != file) {
                kept.push_back(readFile(entry.path()));
                // Removed at once, so that the next shape finds no copy but its own.
                fs::remove(entry.path());
            }
        }
        EXPECT_EQ(kept, std::vector<std::string>{content}) << "the old file, byte for byte";
        FileDefaultsStore reopened(file, log);
        EXPECT_EQ(reopened.stringList("clipHistory"), std::vector<std::string>{"new"});
        EXPECT_EQ(reopened.string("panelOrigin"), "{1, 2}");
        EXPECT_NE(readFile(file).find("\"later\": 3"), std::string::npos) << "unknown members stay";
    }
}

TEST_F(FileDefaultsStoreTest, TheHistoryOutlivesItsFileAndALinkedFileStaysLinked) {
    const std::vector<std::string> history = {"one", std::string(100000, 'h')};
    {
        FileDefaultsStore store(file, log);
        store.setStringList("clipHistory", history);
        // Deleted behind the store's back: the next save still has the history.
        fs::remove(file);
        // Setting another key writes the whole file, so the list must still be available to the
        // store although the file it was saved in is gone.
        store.setString("panelOrigin", "{5, 6}");
    }
    EXPECT_EQ(FileDefaultsStore(file, log).stringList("clipHistory"), history);

    // A store that is a link to a file elsewhere is written at the link's target.
    const fs::path target = folder / "synced" / "defaults.json";
    fs::create_directories(target.parent_path());
    fs::rename(file, target);
    fs::create_symlink(target, file);
    {
        FileDefaultsStore store(file, log);
        EXPECT_EQ(store.stringList("clipHistory"), history);
        store.setStringList("clipHistory", {"through the link"});
    }
    // Renaming a finished temporary file over this path would have replaced the link with a plain
    // file; opening the target directly then shows that the new list went there.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(FileDefaultsStore(target, log).stringList("clipHistory"),
              std::vector<std::string>{"through the link"});
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileDefaultsStoreTest, UnfinishedSavesOfAKilledProcessAreRemovedAtStart) {
    fs::create_directories(file.parent_path());
    // Two forms count as leftovers: the file's name followed by ".tmp." and six characters, or by
    // a dot and six characters. The names below miss them: "toolong1" has eight characters, and a
    // copy set aside as unreadable must be kept.
    const fs::path leftovers[] = {file.string() + ".tmp.a1B2c3", file.string() + ".Xy9Zw8"};
    const fs::path others[] = {file.string() + ".unreadable-20261216-101010",
                               file.string() + ".tmp.toolong1", folder / "config" / "other"};
    for (const auto& path : leftovers) {
        writeFile(path, "old history");
    }
    for (const auto& path : others) {
        writeFile(path, "not ours");
    }
    // Constructing the store is enough; the removal does not wait for a read or a save.
    FileDefaultsStore store(file, log);
    for (const auto& path : leftovers) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const auto& path : others) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

TEST_F(FileDefaultsStoreTest, FailedWritesKeepValuesAndLogOncePerKind) {
    // A file where the folder should be: creating the folder fails however often we try.
    fs::create_directories(file.parent_path().parent_path());
    writeFile(file.parent_path(), "in the way");
    FileDefaultsStore store(file, log);
    for (int i = 0; i < 5; ++i) {
        store.setStringList("clipHistory", {"kept " + std::to_string(i)});
    }
    // The last value set is still served although none of the five reached the disk, and the five
    // equal failures share one log line.
    EXPECT_EQ(store.stringList("clipHistory"), std::vector<std::string>{"kept 4"});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Not a directory"), std::string::npos);
}

TEST_F(FileDefaultsStoreTest, AFailedWriteMidFileLeavesTheOldFileWhole) {
    fs::create_directories(file.parent_path());
    {
        FileDefaultsStore store(file, log);
        store.setStringList("clipHistory", {"small and safe"});
    }
    const std::string before = readFile(file);
    // In a child limited to 64 KiB files, so that writing a large history fails part way, as on
    // a full disk.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB is 65,536 bytes, while the history below is 102,400. With SIGXFSZ ignored, a
        // write past the limit returns an error instead of ending the child.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child's memory is its own after the fork, so the parent could not see lines added to
        // the fixture's log; the count travels back as the exit status.
        FakeLog childLog;
        FileDefaultsStore store(file, childLog);
        for (int i = 0; i < 3; ++i) {
            store.setStringList("clipHistory", {std::string(100 * 1024, 'x')});
        }
        // The status is the number of log lines if the value was kept in memory, or 100 if not.
        // Leaving by _exit skips destructors and the fixture's teardown, which would delete the
        // folder the parent has yet to check.
        const bool kept = store.stringList("clipHistory")->front().size() == 100 * 1024;
        ::_exit(kept ? static_cast<int>(childLog.lines.size()) : 100);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "one log line for three failed writes";
    EXPECT_EQ(readFile(file), before);
    // The old file is alone in its folder, so the failed saves left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

}  // namespace
}  // namespace tavelo::platform
