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

class InstanceChannelTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs the event loop until `done` holds or two seconds pass.
    template <typename Condition>
    bool pumpUntil(Condition done, std::chrono::milliseconds limit = 2s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }
    // A raw client of the socket, as any local program could be.
    int connectRaw() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = (folder / "tavelo.socket").string();
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Let the instance accept it before the queue of waiting connections fills.
        pumpUntil([] { return false; }, 20ms);
        return fd;
    }
    // Sends from another thread while this one runs the instance's event loop.
    bool sendWhilePumping(UnixInstanceChannel& sender, Request request) {
        auto sent = std::async(std::launch::async, [&] { return sender.send(request); });
        pumpUntil([&] { return sent.wait_for(0s) == std::future_status::ready; });
        return sent.get();
    }

    std::filesystem::path folder = test::makeTemporaryDirectory();
    FakeLog log;
    std::vector<Request> received;
};

TEST_F(InstanceChannelTest, RequestLinesRoundTripAndStrangeOnesAreRefused) {
    EXPECT_EQ(encodeRequest({}), "toggle\n");
    EXPECT_EQ(encodeRequest({"abc_123"}), "toggle abc_123\n");
    EXPECT_EQ(decodeRequest("toggle")->activationToken, "");
    EXPECT_EQ(decodeRequest("toggle abc_123")->activationToken, "abc_123");
    for (const char* line : {"", "toggles", "toggle ", "toggle a b", "toggle \x01", "show"}) {
        EXPECT_FALSE(decodeRequest(line)) << line;
    }
}

TEST_F(InstanceChannelTest, TheFirstClaimsAndLaterStartsHandTheirRequestToIt) {
    UnixInstanceChannel first(log, {folder});
    ASSERT_TRUE(first.claim([&](const Request& request) { received.push_back(request); }));
    UnixInstanceChannel second(log, {folder});
    EXPECT_FALSE(second.claim({}));
    EXPECT_TRUE(sendWhilePumping(second, {"token-1"}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].activationToken, "token-1");

    struct stat status = {};
    ASSERT_EQ(::stat((folder / "tavelo.socket").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u) << "only the user may talk to it";
}

TEST_F(InstanceChannelTest, IdleAndVanishingClientsNeitherBlockNorKillTheInstance) {
    UnixInstanceChannel first(log, {folder});
    ASSERT_TRUE(first.claim([&](const Request& request) { received.push_back(request); }));
    // Connections that never say anything, more than are kept at once.
    std::vector<int> idle;
    for (std::size_t i = 0; i < UnixInstanceChannel::kMaxClients + 2; ++i) {
        idle.push_back(connectRaw());
    }
    // One that asks and is gone before the answer: writing to it must not end the process.
    const int vanishing = connectRaw();
    ASSERT_EQ(::write(vanishing, "toggle\n", 7), 7);
    ::close(vanishing);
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
             ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
         },
         false},
        {"a link to a folder elsewhere",
         [&] { std::filesystem::create_directory_symlink(elsewhere, ours); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(ours);
        c.prepare();
        log.lines.clear();
        UnixInstanceChannel channel(log, {std::nullopt, folder});
        EXPECT_TRUE(channel.claim({})) << "the program runs either way";
        EXPECT_EQ(std::filesystem::exists(ours / "tavelo.socket"), c.used);
        // A later start talks only to a socket the channel would have used.
        EXPECT_EQ(instanceSocket({std::nullopt, folder}).has_value(), c.used);
        EXPECT_EQ(log.lines.size(), c.used ? 0u : 1u);
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "tavelo.lock"))
            << "no file made through a link";
    }
}

}  // namespace
}  // namespace tavelo::platform
