// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/UnixInstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <future>

#include "platform/fake/FakeLog.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

using namespace std::chrono_literals;
using Request = InstanceChannel::Request;

// Runs real UnixInstanceChannel objects against each other over a socket in a temporary folder,
// plus the text encodings they exchange. The thread that claimed the session has to keep its Qt
// event loop turning to answer, so a blocking send goes to a second thread while pumpUntil serves
// the first. Raw socket clients stand in for peers that stall, vanish or say nothing. The handler
// from recording() appends to received, which tests read after the pumping has ended.
class InstanceChannelTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, so channels local to the test are already destroyed
    // when their folder goes.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs the event loop until `done` holds or two seconds pass.
    template <typename Condition>
    bool pumpUntil(Condition done, std::chrono::milliseconds limit = 2s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tried before the clock, so one that already holds returns without
        // handling any event. A condition that is always false turns this into a plain wait that
        // still serves events.
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Asked once more, so a condition met by the last round of events counts even when the
        // limit passed during it.
        return done();
    }
    // A raw client of the socket, as any local program could be.
    int connectRaw() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = (folder / "tavelo.socket").string();
        std::strcpy(address.sun_path, path.c_str());
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. The descriptor is
        // returned either way and the caller closes it.
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Let the instance accept it before the queue of waiting connections fills.
        pumpUntil([] { return false; }, 20ms);
        return fd;
    }
    // Sends from another thread while this one runs the instance's event loop.
    std::optional<InstanceChannel::Answer> sendWhilePumping(UnixInstanceChannel& sender,
                                                            Request request) {
        // launch::async forces a real thread. Under the default policy the call could be deferred,
        // and wait_for would then never report ready. The references it captures stay valid
        // because get() below waits for the thread.
        auto sent = std::async(std::launch::async, [&] { return sender.send(request); });
        pumpUntil([&] { return sent.wait_for(0s) == std::future_status::ready; });
        return sent.get();
    }
    // The instance's handler: keeps what it was asked and answers done.
    std::function<InstanceChannel::Answer(const Request&)> recording() {
        // Holds a pointer to the fixture, so a channel given this handler must not outlive the
        // test.
        return [this](const Request& request) {
            received.push_back(request);
            return InstanceChannel::Answer{};
        };
    }

    std::filesystem::path folder = test::makeTemporaryDirectory();
    FakeLog log;
    std::vector<Request> received;
};

TEST_F(InstanceChannelTest, RequestLinesRoundTripAndStrangeOnesAreRefused) {
    using Command = Request::Command;
    // Fields go in the order token, command, entry. An empty request stands for a toggle without a
    // token, which is why its line has no trailing space.
    const std::pair<Request, const char*> lines[] = {
        {{}, "toggle\n"},
        {{"abc_123"}, "toggle abc_123\n"},
        {{"", Command::Quit}, "quit\n"},
        {{"", Command::ClearHistory}, "clear\n"},
        {{"", Command::LoginOn}, "login on\n"},
        {{"", Command::LoginOff}, "login off\n"},
        {{"", Command::List}, "list\n"},
        {{"", Command::CopyEntry, 12}, "copy 12\n"},
    };
    for (const auto& [request, line] : lines) {
        EXPECT_EQ(encodeRequest(request), line);
        // The encoder ends a line with a newline but the decoder takes the line without it, so the
        // last character is cut off: "copy 12\n" goes in as "copy 12".
        const auto decoded = decodeRequest(std::string_view(line).substr(0, strlen(line) - 1));
        ASSERT_TRUE(decoded) << line;
        EXPECT_EQ(decoded->command, request.command) << line;
        EXPECT_EQ(decoded->activationToken, request.activationToken) << line;
        EXPECT_EQ(decoded->entry, request.entry) << line;
    }
    // A number must be positive, all digits and in range: the twenty nines exceed the largest
    // 64-bit value, about 1.8e19. A space promises an argument, so "toggle " is refused although
    // "toggle" is accepted.
    for (const char* line : {"", "toggles", "toggle ", "toggle a b", "toggle \x01", "show",
                             "quit now", "login", "login maybe", "copy", "copy 0", "copy -1",
                             "copy 1x", "copy 99999999999999999999", "list "}) {
        EXPECT_FALSE(decodeRequest(line)) << line;
    }
}

TEST_F(InstanceChannelTest, AnyEntryGoesThroughAListAnswerUnchanged) {
    // An entry's text may hold whatever the framing itself uses: newlines, digits followed by a
    // newline, or nothing. The one with a zero byte needs its length of 3 given, or the string
    // would end after "a".
    const std::vector<std::string> entries = {"",
                                              "one",
                                              "two\nlines\n",
                                              std::string("a\0b", 3),
                                              "12\nlooks like a size",
                                              std::string(300000, 'x')};
    const auto body = encodeEntries(entries);
    const auto decoded = decodeEntries(body);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::vector<std::string>(decoded->begin(), decoded->end()), entries);
    // An empty body is a valid list of no entries, not a failure; an empty optional would not
    // compare equal here.
    EXPECT_EQ(decodeEntries(""), std::vector<std::string_view>{});
    // In turn: a size of 3 with two bytes after it, a size that is no number, a size with no
    // newline after it, and no size at all.
    for (const char* broken : {"3\nab", "x\nabc", "3abc", "\n"}) {
        EXPECT_FALSE(decodeEntries(broken)) << broken;
    }

    // As it arrives, in pieces that cut sizes and texts anywhere.
    struct Gathered : platform::EntriesDecoder::Sink {
        std::vector<std::string> entries;
        bool open = false;
        void entryBegins() override {
            EXPECT_FALSE(open);
            // Added before any text arrives, so an empty entry is kept even if entryText is not
            // called for it.
            entries.emplace_back();
            open = true;
        }
        void entryText(std::string_view piece) override {
            EXPECT_TRUE(open);
            // Appends, because one entry's text may come in several calls.
            entries.back() += piece;
        }
        void entryEnds() override {
            EXPECT_TRUE(open);
            open = false;
        }
    };
    const auto decodeInPieces = [](std::string_view bytes, std::size_t pieceSize,
                                   Gathered& gathered) {
        platform::EntriesDecoder decoder(gathered);
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
            if (!decoder.feed(bytes.substr(at, pieceSize))) {
                return false;
            }
        }
        // Feeding alone can't settle it: each piece of "3\nab" could belong to a good entry, and
        // only the end of the input shows that a byte is missing.
        return decoder.complete();
    };
    // Size 1 cuts at every possible place, while 4096 hands over the small entries together and
    // splits the 300000-byte one.
    for (const std::size_t pieceSize : {1, 2, 3, 4096}) {
        SCOPED_TRACE(pieceSize);
        Gathered gathered;
        EXPECT_TRUE(decodeInPieces(body, pieceSize, gathered));
        EXPECT_EQ(gathered.entries, entries);
        for (const char* broken : {"3\nab", "x\nabc", "3abc", "\n"}) {
            Gathered none;
            EXPECT_FALSE(decodeInPieces(broken, pieceSize, none)) << broken;
        }
    }
}

TEST_F(InstanceChannelTest, AnswersComeBackWholeAndAQuitReturnsOnceTheSessionIsFree) {
    using Command = Request::Command;
    std::vector<std::string> history(50, std::string(200000, 'e'));  // larger than a socket buffer
    auto first = std::make_unique<UnixInstanceChannel>(log, InstanceFolders{folder});
    // Covers the three shapes of answer: a list of entries, a refusal with its message, and a
    // plain success. The handler refers to history, which is declared first and so outlives the
    // channel.
    ASSERT_TRUE(first->claim([&](const Request& request) -> InstanceChannel::Answer {
        switch (request.command) {
            case Command::List:
                return {true, {}, history};
            case Command::CopyEntry:
                return {false, "no entry " + std::to_string(request.entry)};
            default:
                return {};
        }
    }));
    UnixInstanceChannel second(log, {folder});
    const auto list = sendWhilePumping(second, {"", Command::List});
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->done);
    const auto listed = decodeEntries(list->body);
    ASSERT_TRUE(listed);
    EXPECT_EQ(std::vector<std::string>(listed->begin(), listed->end()), history);
    // One that asks for the list and stops reading, as a suspended script does, holds the
    // instance up for a moment only.
    const int stalled = connectRaw();
    ASSERT_EQ(::write(stalled, "list\n", 5), 5);
    // Asked while the stalled client still has about ten million bytes of list to take, so the
    // answer shows that other clients get their turn.
    const auto copy = sendWhilePumping(second, {"", Command::CopyEntry, 7});
    ::close(stalled);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->done);
    EXPECT_EQ(copy->body, "no entry 7");

    // The instance lets the session go a moment after it answered a quit; the sender returns
    // only then, so a start right after it is the new instance.
    auto quit = std::async(std::launch::async, [&] { return second.send({"", Command::Quit}); });
    // These 300 ms of events are enough for the quit to be answered, yet the send must still be
    // waiting, because first still holds the session.
    pumpUntil([&] { return quit.wait_for(0s) == std::future_status::ready; }, 300ms);
    EXPECT_NE(quit.wait_for(0s), std::future_status::ready) << "returned before the instance went";
    // Destroying the channel is what frees the session. The sender then finishes by itself, so the
    // wait below runs no events.
    first.reset();
    ASSERT_EQ(quit.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(quit.get());
    UnixInstanceChannel next(log, {folder});
    EXPECT_TRUE(next.claim({}));
}

TEST_F(InstanceChannelTest, TheFirstClaimsAndLaterStartsHandTheirRequestToIt) {
    UnixInstanceChannel first(log, {folder});
    ASSERT_TRUE(first.claim(recording()));
    UnixInstanceChannel second(log, {folder});
    EXPECT_FALSE(second.claim({}));
    EXPECT_TRUE(sendWhilePumping(second, {"token-1"}));
    // Exactly one: the failed claim passed nothing on by itself, only the send did.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].activationToken, "token-1");

    struct stat status = {};
    ASSERT_EQ(::stat((folder / "tavelo.socket").c_str(), &status), 0);
    // The mask keeps the bits of group and others: 0700 gives 0 and passes, 0755 gives 055 and
    // fails.
    EXPECT_EQ(status.st_mode & 0077, 0u) << "only the user may talk to it";
}

TEST_F(InstanceChannelTest, IdleAndVanishingClientsNeitherBlockNorKillTheInstance) {
    UnixInstanceChannel first(log, {folder});
    ASSERT_TRUE(first.claim(recording()));
    // Connections that never say anything, more than are kept at once.
    std::vector<int> idle;
    // Two over the limit, so the instance meets the case of too many clients while all of these
    // stay open.
    for (std::size_t i = 0; i < UnixInstanceChannel::kMaxClients + 2; ++i) {
        idle.push_back(connectRaw());
    }
    // One that asks and is gone before the answer: writing to it must not end the process.
    const int vanishing = connectRaw();
    ASSERT_EQ(::write(vanishing, "toggle\n", 7), 7);
    ::close(vanishing);
    // Waiting here shows that the request was handled although its client had gone, and fixes the
    // count at 1 before the next send makes it 2.
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));

    UnixInstanceChannel second(log, {folder});
    EXPECT_TRUE(sendWhilePumping(second, {}));
    EXPECT_EQ(received.size(), 2u);
    for (const int fd : idle) {
        ::close(fd);
    }
}

TEST_F(InstanceChannelTest, WithoutARuntimeFolderOnlyAPrivateFolderOfOursIsUsed) {
    const auto ours = folder / ("tavelo-" + std::to_string(::getuid()));
    const auto elsewhere = folder / "elsewhere";
    // The second path is only the folder whose permissions are copied, not a parent to create it
    // in.
    std::filesystem::create_directory(elsewhere, folder);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool used;
    };
    const Case cases[] = {
        {"made when missing", [] {}, true},
        {"open to others",
         [&] {
             std::filesystem::create_directory(ours);
             ::chmod(ours.c_str(), 0755);
         },
         false},
        {"someone else's",
         [&] {
             std::filesystem::create_directory(ours);
             ::chmod(ours.c_str(), 0700);
             // Giving a folder to another user normally takes root's rights, so this case needs
             // them. A failed ASSERT leaves only the lambda, and the loop goes on with the case.
             ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
         },
         false},
        {"a link to a folder elsewhere",
         [&] { std::filesystem::create_directory_symlink(elsewhere, ours); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the cases independent of each other. For a symbolic link it removes the link and
        // leaves elsewhere in place.
        std::filesystem::remove_all(ours);
        c.prepare();
        log.lines.clear();
        // No runtime folder is given, so the channel has to fall back on a folder of its own under
        // the second path.
        UnixInstanceChannel channel(log, {std::nullopt, folder});
        EXPECT_TRUE(channel.claim({})) << "the program runs either way";
        EXPECT_EQ(std::filesystem::exists(ours / "tavelo.socket"), c.used);
        // A later start talks only to a socket the channel would have used.
        EXPECT_EQ(instanceSocket({std::nullopt, folder}).has_value(), c.used);
        // A refused folder leaves one line in the log and a used one none; the log is cleared for
        // each case so the counts don't add up.
        EXPECT_EQ(log.lines.size(), c.used ? 0u : 1u);
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "tavelo.lock"))
            << "no file made through a link";
    }
}

}  // namespace
}  // namespace tavelo::platform
