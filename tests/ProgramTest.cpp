// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/file/JsonEncoder.h"
#include "platform/file/JsonReader.h"
#include "platform/posix/InstanceRequest.h"
#include "support/SavedHistory.h"
#include "support/TaveloProcess.h"
#include "support/X11Probe.h"
#include "support/XServer.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::eventually;
using test::Process;
using test::savedHistory;
using test::TaveloProcess;
using test::XServer;

class ProgramTest : public ::testing::Test {
protected:
    // The program is stopped before its home is removed, so that it cannot write into a directory
    // that is being deleted.
    void TearDown() override {
        tavelo.stop();
        fs::remove_all(home);
    }

    // Searches the raw file, so the fragment must be written as JSON has it: a line break as \n,
    // and the surrounding quotes included where the whole entry has to match.
    bool storeHolds(const std::string& jsonFragment) {
        return eventually(
            [&] { return tavelo.storeContent().find(jsonFragment) != std::string::npos; }, 3s);
    }

    // The history in the store file; "(none)" alone where there is none.
    std::vector<std::string> history() {
        return savedHistory(tavelo.storeFile()).value_or(std::vector<std::string>{"(none)"});
    }

    // The history in the store file, once it is `expected` (or what it is after three seconds).
    std::vector<std::string> savedHistoryOnceItIs(const std::vector<std::string>& expected) {
        std::vector<std::string> saved;
        eventually([&] { return (saved = history()) == expected; }, 3s);
        return saved;
    }

    // An X11 selection is served by the process that owns it, so callers keep the returned Process
    // for as long as the offer has to stand.
    std::unique_ptr<Process> ownerOffering(std::vector<std::string> arguments) {
        return x.takeClipboard(CLIPBOARD_OWNER_BINARY, std::move(arguments));
    }

    // The order matters: tavelo is built from x and home, so both come before it, and it is
    // destroyed before the X server it is connected to.
    XServer x;
    fs::path home = test::makeTemporaryDirectory();
    TaveloProcess tavelo{x, home};
};

TEST_F(ProgramTest, RecordsCopiesSkipsWhatItMustAndKeepsHistoryAcrossRestarts) {
    x.copy("present at start");
    tavelo.start();

    x.copy("first copy");
    ASSERT_TRUE(storeHolds("\"first copy\""));
    // Looked for only once a later copy is in the store, so that its absence is not just a save
    // still to come.
    EXPECT_EQ(tavelo.storeContent().find("present at start"), std::string::npos);

    x.copy(" \n\t ");
    auto concealed = ownerOffering({"--target", "org.nspasteboard.ConcealedType", "--text", "pw1"});
    auto hinted = ownerOffering({"--target", "x-kde-passwordManagerHint", "--text", "pw2"});
    auto transient = ownerOffering({"--target", "org.nspasteboard.TransientType", "--text", "otp"});
    // An ordinary copy after the ones to be skipped marks the point at which their absence can be
    // checked.
    x.copy("multi\nline \u00f1");
    ASSERT_TRUE(storeHolds("\"multi\\nline \u00f1\""));
    const std::string content = tavelo.storeContent();
    // The last of these is the blank copy as JSON would escape it, because the raw file is
    // searched.
    for (const char* secret : {"pw1", "pw2", "otp", " \\n\\t "}) {
        EXPECT_EQ(content.find(secret), std::string::npos) << secret;
    }

    tavelo.stop();
    tavelo.start();
    x.copy("after restart");
    ASSERT_TRUE(storeHolds("\"after restart\""));
    EXPECT_NE(tavelo.storeContent().find("\"first copy\""), std::string::npos);
}

TEST_F(ProgramTest, CopiesInQuickSuccessionAreEachRecordedInOrder) {
    tavelo.start();
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) {
        texts.push_back("quick " + std::to_string(i));
        x.copy(texts.back());
    }
    // The newest entry is stored first, so the texts are looked for from last to first, each
    // search starting where the one before matched: "quick 5" must precede "quick 4", and so on
    // down to "quick 0". A missing or misplaced text ends the search with false.
    const auto inOrder = [&] {
        const std::string content = tavelo.storeContent();
        std::size_t at = 0;
        for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
            at = content.find("\"" + *text + "\"", at);
            if (at == std::string::npos) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(eventually(inOrder, 3s)) << tavelo.storeContent();
}

// Copies of a megabyte one after another, each as soon as the one before holds the clipboard,
// each replacing the one before: the panel command is answered throughout (it gives up after a
// second without an answer), every entry is the whole text of one copy, in the order they were
// made, and the copy the clipboard holds at the end is on top, as the copies still being read
// when the next came are recorded in order.
TEST_F(ProgramTest, ABurstOfLargeCopiesKeepsNoCommandWaitingAndRecordsWholeTextsInOrder) {
    tavelo.start();
    x.copy("before the burst");
    ASSERT_TRUE(storeHolds("\"before the burst\""));
    test::X11Probe probe(x.display());
    constexpr int kCopies = 30;
    const auto textOf = [](int i) {
        return "burst " + std::to_string(i) + " " + std::string(1 << 20, 'b') + " end " +
               std::to_string(i);
    };
    std::vector<std::unique_ptr<Process>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(std::make_unique<Process>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i"},
            x.environment(), textOf(i)));
        ASSERT_TRUE(
            eventually([&] { return probe.clipboardOwnerProcess() == copies.back()->pid(); },
                       test::kColdStart))
            << "copy " << i << " never took the clipboard";
        if (i % 3 == 0) {
            Process toggle({TAVELO_BINARY, "--toggle"}, tavelo.environment());
            EXPECT_EQ(toggle.wait(test::kColdStart), 0) << toggle.errors();
        }
    }
    std::vector<std::string> saved;
    EXPECT_TRUE(eventually(
        [&] {
            saved = history();
            return saved.front() == textOf(kCopies - 1);
        },
        10s))
        << "the newest copy is not on top";
    int recorded = 0;
    int before = kCopies;
    for (const auto& entry : saved) {
        if (!entry.starts_with("burst ")) {
            continue;
        }
        const int copy = std::atoi(entry.c_str() + 6);
        EXPECT_TRUE(copy < before && entry == textOf(copy))
            << "an entry of " << entry.size() << " bytes, \"" << entry.substr(0, 12)
            << "\", after copy " << before;
        before = copy;
        ++recorded;
    }
    // Reported, not asserted: how many a burst leaves time to read is the machine's.
    std::printf("copies of the burst recorded: %d of %d\n", recorded, kCopies);
}

// A client that takes and lets go of the clipboard two thousand times a second: the panel
// command and the command line are answered throughout (they give up after a second without an
// answer), and the copy made once it stops is recorded.
TEST_F(ProgramTest, OwnershipChangingThousandsOfTimesASecondHoldsNoCommandBack) {
    tavelo.start();
    Process flapping({HOSTILE_OWNER_BINARY, "flap", "2000", "4"}, x.environment());
    ASSERT_TRUE(
        eventually([&] { return flapping.output().starts_with("ready"); }, test::kColdStart))
        << flapping.errors();
    int answered = 0;
    while (flapping.running()) {
        for (const char* command : {"--toggle", "--list"}) {
            Process client({TAVELO_BINARY, command}, tavelo.environment());
            EXPECT_EQ(client.wait(test::kColdStart), 0) << command << ": " << client.errors();
            ++answered;
        }
    }
    EXPECT_GE(answered, 4) << flapping.output();
    x.copy("tras el vaiv\u00e9n");
    EXPECT_TRUE(storeHolds("\"tras el vaiv\u00e9n\"")) << tavelo.process().errors();
}

TEST_F(ProgramTest, ACrashedInstanceDoesNotStopTheNextStart) {
    tavelo.start();
    // The kernel drops a dead process's file lock, but the file of a Unix socket stays on disk, so
    // the next start has to manage with what is left there.
    tavelo.process().signal(SIGKILL);  // no chance to clean anything up
    tavelo.start();
    x.copy("after the crash");
    ASSERT_TRUE(storeHolds("\"after the crash\""));

    Process second({TAVELO_BINARY}, tavelo.environment());
    EXPECT_EQ(second.wait(test::kColdStart), 0) << "a second start hands over and ends";
    EXPECT_TRUE(tavelo.process().running());
}

TEST_F(ProgramTest, CommandsAreAnsweredByTheRunningTaveloAndOnTheSavedHistoryWithoutIt) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // exactly, or in its errors when it fails
    };
    const auto check = [&](const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            auto argv = c.arguments;
            argv.insert(argv.begin(), TAVELO_BINARY);
            SCOPED_TRACE(testing::PrintToString(c.arguments));
            Process command(argv, tavelo.environment());
            ASSERT_EQ(command.wait(test::kColdStart), c.status) << command.errors();
            if (c.status == 0) {
                EXPECT_EQ(command.output(), c.output);
            } else {
                EXPECT_NE(command.errors().find(c.output), std::string::npos) << command.errors();
            }
        }
    };
    const auto loginEntry = home / "config" / "autostart" / "tavelo.desktop";
    const auto loginEnabled = [&] {
        return fs::exists(loginEntry) &&
               test::readFile(loginEntry).find("Hidden=true") == std::string::npos;
    };

    tavelo.start();
    // Each copy once the one before is recorded: a Tavelo still busy starting may miss a copy
    // replaced at once (copies in quick succession have a test of their own).
    for (const auto& [text, stored] : {std::pair{"alpha", "\"alpha\""},
                                       {"two\nlines\tand a tab", "\"two\\nlines\\tand a tab\""},
                                       {"gamma", "\"gamma\""}}) {
        x.copy(text);
        ASSERT_TRUE(storeHolds(stored)) << tavelo.storeContent();
    }
    check({
        {{"--list"}, 0, "1\tgamma\n2\ttwo\\nlines\\tand a tab\n3\talpha\n"},
        {{"--list", "--null"}, 0, "1\tgamma\0002\ttwo\nlines\tand a tab\0003\talpha\0"s},
        {{"-0", "--list"}, 0, "1\tgamma\0002\ttwo\nlines\tand a tab\0003\talpha\0"s},
        {{"--copy", "3"}, 0, ""},
        {{"--copy", "4"}, 1, "no tiene la entrada 4: tiene 3"},
        {{"--login", "on"}, 0, ""},
    });
    EXPECT_EQ(x.paste(), "alpha") << "put back on the clipboard";
    EXPECT_EQ(savedHistoryOnceItIs({"alpha", "gamma", "two\nlines\tand a tab"})[0], "alpha");
    EXPECT_TRUE(loginEnabled());
    check({{{"--login", "off"}, 0, ""}});
    EXPECT_FALSE(loginEnabled());
    check({{{"--clear"}, 0, ""}, {{"--list"}, 0, ""}});
    EXPECT_EQ(savedHistoryOnceItIs({}), std::vector<std::string>{});

    x.copy("kept");
    ASSERT_TRUE(storeHolds("\"kept\""));
    // The command returns once the instance has let the session go: a start right after it
    // becomes the new instance.
    check({{{"--quit"}, 0, ""}});
    tavelo.start();
    check({{{"--quit"}, 0, ""}});
    ASSERT_TRUE(eventually([&] { return !tavelo.process().running(); }, 3s));
    EXPECT_EQ(tavelo.process().wait(0ms), 0) << tavelo.process().errors();

    // None runs: the saved history and the login entry are the command's own to change.
    check({
        {{"--list"}, 0, "1\tkept\n"},
        {{"--copy", "1"}, 1, "Tavelo no est\u00e1 en marcha"},
        {{"--login", "on"}, 0, ""},
        {{"--clear"}, 0, ""},
        {{"--list"}, 0, ""},
        {{"--quit"}, 0, ""},
        {{"--copy", "0"}, 2, "--copy espera"},
        {{"--list", "--quit"}, 2, "una orden a la vez"},
        {{"--null"}, 2, "--null solo"},
        {{"--bogus"}, 2, "Opci\u00f3n desconocida \u00abbogus\u00bb"},
    });
    EXPECT_TRUE(loginEnabled());
    EXPECT_EQ(savedHistoryOnceItIs({}), std::vector<std::string>{});
}

TEST_F(ProgramTest, AToggleWhileTheFirstTaveloIsStillStartingReachesItOnceItListens) {
    // The first Tavelo holds the session but does not listen yet: the command finds nobody to
    // hand the request to, and the program it loads must wait for the socket, not run beside.
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // The lock belongs to this open descriptor and lasts until it is closed at the end, so the
    // command finds the session taken all along.
    const int lock = ::open((runtime / "tavelo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    Process toggle({TAVELO_BINARY, "--toggle"}, tavelo.environment());
    // The program's library in the command's memory map shows that it has already looked for a
    // listener and found none. If the socket were bound earlier, the request could be handed over
    // directly and the wait would go untested.
    const auto programLoaded = [&] {
        return test::readFile("/proc/" + std::to_string(toggle.pid()) + "/maps")
                   .find("/program.so") != std::string::npos;
    };
    ASSERT_TRUE(eventually(programLoaded, test::kColdStart)) << toggle.errors();

    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = platform::socketAddress(runtime / "tavelo.socket");
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    // Bounded to ten seconds, as accept4 alone would block forever if the command never connected.
    pollfd waiting{listening, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the request never came";
    const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    char line[64] = {};
    // One byte less than the zeroed buffer holds, so the text stays NUL-terminated for the
    // comparison below.
    ASSERT_GT(::recv(client, line, sizeof line - 1, 0), 0);
    EXPECT_STREQ(line, "toggle\n");
    // The command ends with status 0 only after this answer. MSG_NOSIGNAL turns a connection
    // already closed into a failed check instead of a SIGPIPE that would end the whole test run.
    ASSERT_EQ(::send(client, "ok\n", 3, MSG_NOSIGNAL), 3);
    EXPECT_EQ(toggle.wait(test::kColdStart), 0) << toggle.errors();
    for (const int fd : {client, listening, lock}) {
        ::close(fd);
    }
}

TEST_F(ProgramTest, AListingTheInstanceBreaksOffIsSaidAndNotWrittenAgain) {
    // An instance that lists one entry of its answer and goes.
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = platform::socketAddress(runtime / "tavelo.socket");
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    Process list({TAVELO_BINARY, "--list"}, tavelo.environment());
    pollfd waiting{listening, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the request never came";
    const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    char line[64] = {};
    ASSERT_GT(::recv(client, line, sizeof line - 1, 0), 0);
    EXPECT_STREQ(line, "list\n");
    const std::string_view partly = "ok 40\n4\nuno\n5\ndos";
    ASSERT_EQ(::send(client, partly.data(), partly.size(), MSG_NOSIGNAL), partly.size());
    ::close(client);
    // What came went out as it came; the status and the message say that it is not all.
    EXPECT_EQ(list.wait(test::kColdStart), 1);
    EXPECT_EQ(list.output(), "1\tuno\\n\n2\tdos");
    EXPECT_NE(list.errors().find("Tavelo est\u00e1 en marcha pero no responde."), std::string::npos)
        << list.errors();
    ::close(listening);
}

TEST_F(ProgramTest, AnX11SessionLoadsNothingThatOnlyOtherDesktopsOrOtherIconsNeed) {
    tavelo.start();
    x.copy("launched");
    ASSERT_TRUE(storeHolds("\"launched\""));  // the tray icon is up by now
    const std::string maps =
        test::readFile("/proc/" + std::to_string(tavelo.process().pid()) + "/maps");
    // Also proves that the map was really read: an empty one would pass each of the absence checks
    // below.
    EXPECT_NE(maps.find("/program.so"), std::string::npos);
    for (const char* unused : {"libgio-2.0", "gnome-shortcut.so", "libQt6Svg", "/imageformats/"}) {
        EXPECT_EQ(maps.find(unused), std::string::npos) << unused;
    }
}

TEST_F(ProgramTest, CorruptStoreFileIsMovedAsideAndTheProgramStarts) {
    fs::create_directories(tavelo.storeFile().parent_path());
    // JSON cut off in the middle of a string, which no parser can complete.
    test::writeFile(tavelo.storeFile(), "{\"clipHistory\": [\"trunc");
    tavelo.start();
    x.copy("fresh");
    ASSERT_TRUE(storeHolds("\"fresh\""));
    EXPECT_TRUE(tavelo.process().running());

    int aside = 0;
    for (const auto& entry : fs::directory_iterator(tavelo.storeFile().parent_path())) {
        // The suffix after the prefix varies, so the directory is searched. Exactly one such file
        // is expected, with the damaged bytes unchanged.
        if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) {
            ++aside;
            EXPECT_EQ(test::readFile(entry.path()), "{\"clipHistory\": [\"trunc");
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(ProgramTest, KilledAtAnyMomentOfABurstOfSavesItLosesNothingAndLeavesNothing) {
    // Ten entries of a megabyte each, so that every save takes a while.
    std::vector<std::string> history;
    for (int i = 0; i < 10; ++i) {
        history.push_back("old " + std::to_string(i) + std::string(1 << 20, 'o'));
    }
    fs::create_directories(tavelo.storeFile().parent_path());
    test::writeFile(tavelo.storeFile(), platform::encodeJson({{"clipHistory", history}}));

    // The fixed seed repeats the same delays in each run, though what the program is doing at
    // those moments still varies.
    std::mt19937 random(20261216);
    int killedMidSave = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        tavelo.start();
        const auto before = savedHistory(tavelo.storeFile());
        ASSERT_TRUE(before) << "the store reads whole after every kill";
        // In the first round these are the ten seeded entries, later what the round before read
        // from the store. A copy from a burst is thus demanded only once it has been seen saved,
        // as the kill may come before that.
        for (const auto& entry : history) {
            EXPECT_NE(std::find(before->begin(), before->end(), entry), before->end())
                << "an entry from before a burst was lost: " << entry.substr(0, 12);
        }
        // An interrupted save may leave a second file beside the store; by now the new start must
        // have cleared it away.
        for (const auto& file : fs::directory_iterator(tavelo.storeFile().parent_path())) {
            EXPECT_EQ(file.path(), tavelo.storeFile()) << "left behind";
        }
        history = *before;
        // Two copies, each recorded and saved as it comes; the kill comes anywhere in them.
        std::vector<std::unique_ptr<Process>> copies;
        // With -quiet xclip stays in the foreground and serves the selection, so the processes are
        // kept until the round ends. Each text is 2 MiB with its round and number in front, which
        // makes it distinct and slow to save.
        for (int copy = 0; copy < 2; ++copy) {
            copies.push_back(std::make_unique<Process>(
                std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i"},
                x.environment(),
                "burst " + std::to_string(round) + "." + std::to_string(copy) +
                    std::string(2 << 20, 'b')));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Together with the 300 ms after the second copy, the kill falls 300 to 1000 ms after that
        // copy was launched.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(random)));
        tavelo.process().signal(SIGKILL);
        for (const auto& file : fs::directory_iterator(tavelo.storeFile().parent_path())) {
            // Counted right after the kill, before the next start can tidy up: a file other than
            // the store means that a save was under way.
            killedMidSave += file.path() != tavelo.storeFile() ? 1 : 0;
        }
    }
    // Reported, not asserted: where the kills land is chance.
    std::printf("kills that interrupted a save: %d of 20\n", killedMidSave);
}

}  // namespace
}  // namespace tavelo
