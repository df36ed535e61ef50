#include "platform/file/FileDefaultsStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <filesystem>

#include "platform/fake/FakeLog.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

class FileDefaultsStoreTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder = test::makeTemporaryDirectory();
    fs::path file = folder / "config" / "tavelo" / "defaults.json";
    FakeLog log;
};

TEST(JsonValuesTest, RoundTripsEveryString) {
    const DefaultsValues values = {
        {"clipHistory",
         std::vector<std::string>{"plain", "quote \" and \\ back", "lines\n\r\ttabs",
                                  std::string("nul \0 and \x01", 12), "caf\u00e9 \U0001F600", ""}},
        {"empty", std::vector<std::string>{}},
        {"panelOrigin", std::string("{255, 201}")},
    };
    EXPECT_EQ(decodeJson(encodeJson(values)), values);
}

TEST(JsonValuesTest, ReadsJsonWrittenByOthers) {
    const auto values = decodeJson(
        R"( {"a": ["x\u00e9\ud83d\ude00", "\/"], "n": 5, "mixed": ["s", 1], "o": {"k": [true, null]},
             "s": "t", "lone": "\udc00"} )");
    ASSERT_TRUE(values);
    EXPECT_EQ(std::get<std::vector<std::string>>(values->at("a")),
              (std::vector<std::string>{"x\u00e9\U0001F600", "/"}));
    EXPECT_EQ(std::get<std::string>(values->at("s")), "t");
    EXPECT_EQ(std::get<std::string>(values->at("lone")), "\uFFFD");
    EXPECT_FALSE(values->contains("n"));
    EXPECT_FALSE(values->contains("mixed"));
    EXPECT_FALSE(values->contains("o"));
}

TEST(JsonValuesTest, RefusesWhatIsNotOneObject) {
    for (const char* text : {"", "[]", "\"s\"", "{", "{\"a\": [\"x\"}", "{\"a\": \"x\"} extra",
                             "{\"a\" \"x\"}", "{\"a\": \"\x01\"}", "{\"a\": \"\\q\"}"}) {
        EXPECT_FALSE(decodeJson(text)) << text;
    }
}

TEST_F(FileDefaultsStoreTest, MissingFileReadsAsAbsentAndFirstWriteCreatesItPrivately) {
    {
        FileDefaultsStore store(file, log);
        EXPECT_FALSE(store.stringList("clipHistory"));
        EXPECT_FALSE(store.string("panelOrigin"));
        EXPECT_FALSE(fs::exists(file));
        store.setStringList("clipHistory", {"b", "a"});
        store.setString("panelOrigin", "{1, 2}");
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    FileDefaultsStore reopened(file, log);
    EXPECT_EQ(reopened.stringList("clipHistory"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(reopened.string("panelOrigin"), "{1, 2}");
    // Typed: a list is not a string, nor a string a list.
    EXPECT_FALSE(reopened.string("clipHistory"));
    EXPECT_FALSE(reopened.stringList("panelOrigin"));
    EXPECT_TRUE(log.lines.empty());
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(FileDefaultsStoreTest, ListsLeftToTheFileAreReadBackWhenNeeded) {
    const std::vector<std::string> history = {"newest", "line\nbreak", "caf\u00e9"};
    {
        FileDefaultsStore store(file, log);
        store.setStringList("clipHistory", history);
        store.setString("panelOrigin", "{1, 2}");  // rewrites the file with the list read back
        EXPECT_EQ(store.stringList("clipHistory"), history);
        EXPECT_EQ(store.stringList("clipHistory"), history);
    }
    FileDefaultsStore reopened(file, log);
    EXPECT_EQ(reopened.stringList("clipHistory"), history);  // handed over as loaded
    reopened.setString("panelOrigin", "{3, 4}");
    EXPECT_EQ(reopened.stringList("clipHistory"), history);
    FileDefaultsStore third(file, log);
    EXPECT_EQ(third.stringList("clipHistory"), history);
    EXPECT_EQ(third.string("panelOrigin"), "{3, 4}");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileDefaultsStoreTest, UnreadableFileIsMovedAsideNeverOverwritten) {
    fs::create_directories(file.parent_path());
    writeFile(file, "{\"clipHistory\": [\"cut off");
    {
        FileDefaultsStore store(file, log);
        EXPECT_FALSE(store.stringList("clipHistory"));
        ASSERT_EQ(log.lines.size(), 1u);
        store.setStringList("clipHistory", {"new"});
    }
    writeFile(file, "not json either");
    FileDefaultsStore second(file, log);
    ASSERT_EQ(log.lines.size(), 2u);

    std::vector<std::string> asideContents;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path() != file) {
            asideContents.push_back(readFile(entry.path()));
            const auto named = [&](const std::string& line) {
                return line.find(entry.path().string()) != std::string::npos;
            };
            EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), named));
        }
    }
    std::sort(asideContents.begin(), asideContents.end());
    EXPECT_EQ(asideContents,
              (std::vector<std::string>{"not json either", "{\"clipHistory\": [\"cut off"}));
}

TEST_F(FileDefaultsStoreTest, FailedWritesKeepValuesAndLogOncePerKind) {
    // A file where the folder should be: creating the folder fails however often we try.
    fs::create_directories(file.parent_path().parent_path());
    writeFile(file.parent_path(), "in the way");
    FileDefaultsStore store(file, log);
    for (int i = 0; i < 5; ++i) {
        store.setStringList("clipHistory", {"kept " + std::to_string(i)});
    }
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
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FakeLog childLog;
        FileDefaultsStore store(file, childLog);
        for (int i = 0; i < 3; ++i) {
            store.setStringList("clipHistory", {std::string(100 * 1024, 'x')});
        }
        const bool kept = store.stringList("clipHistory")->front().size() == 100 * 1024;
        ::_exit(kept ? static_cast<int>(childLog.lines.size()) : 100);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "one log line for three failed writes";
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

}  // namespace
}  // namespace tavelo::platform
