#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "support/TaveloProcess.h"
#include "support/XServer.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using test::TaveloProcess;
using test::XServer;

class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override {
        tavelo.stop();
        fs::remove_all(home);
    }

    bool storeHolds(const std::string& jsonFragment) {
        return eventually(
            [&] { return tavelo.storeContent().find(jsonFragment) != std::string::npos; }, 3s);
    }

    std::unique_ptr<Process> ownerOffering(std::vector<std::string> arguments) {
        return x.takeClipboard(CLIPBOARD_OWNER_BINARY, std::move(arguments));
    }

    XServer x;
    fs::path home = test::makeTemporaryDirectory();
    TaveloProcess tavelo{x, home};
};

TEST_F(ProgramTest, RecordsCopiesSkipsWhatItMustAndKeepsHistoryAcrossRestarts) {
    x.copy("present at start");
    tavelo.start();

    x.copy("first copy");
    ASSERT_TRUE(storeHolds("\"first copy\""));
    EXPECT_EQ(tavelo.storeContent().find("present at start"), std::string::npos);

    x.copy(" \n\t ");
    auto concealed = ownerOffering({"--target", "org.nspasteboard.ConcealedType", "--text", "pw1"});
    auto hinted = ownerOffering({"--target", "x-kde-passwordManagerHint", "--text", "pw2"});
    auto transient = ownerOffering({"--target", "org.nspasteboard.TransientType", "--text", "otp"});
    x.copy("multi\nline \u00f1");
    ASSERT_TRUE(storeHolds("\"multi\\nline \u00f1\""));
    const std::string content = tavelo.storeContent();
    for (const char* secret : {"pw1", "pw2", "otp", " \\n\\t "}) {
        EXPECT_EQ(content.find(secret), std::string::npos) << secret;
    }

    tavelo.stop();
    tavelo.start();
    x.copy("after restart");
    ASSERT_TRUE(storeHolds("\"after restart\""));
    EXPECT_NE(tavelo.storeContent().find("\"first copy\""), std::string::npos);
}

TEST_F(ProgramTest, ACrashedInstanceDoesNotStopTheNextStart) {
    tavelo.start();
    tavelo.process().signal(SIGKILL);  // no chance to clean anything up
    tavelo.start();
    x.copy("after the crash");
    ASSERT_TRUE(storeHolds("\"after the crash\""));

    Process second({TAVELO_BINARY}, tavelo.environment());
    EXPECT_EQ(second.wait(5s), 0) << "a second start hands over and ends";
    EXPECT_TRUE(tavelo.process().running());
}

TEST_F(ProgramTest, CorruptStoreFileIsMovedAsideAndTheProgramStarts) {
    fs::create_directories(tavelo.storeFile().parent_path());
    test::writeFile(tavelo.storeFile(), "{\"clipHistory\": [\"trunc");
    tavelo.start();
    x.copy("fresh");
    ASSERT_TRUE(storeHolds("\"fresh\""));
    EXPECT_TRUE(tavelo.process().running());

    int aside = 0;
    for (const auto& entry : fs::directory_iterator(tavelo.storeFile().parent_path())) {
        if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) {
            ++aside;
            EXPECT_EQ(test::readFile(entry.path()), "{\"clipHistory\": [\"trunc");
        }
    }
    EXPECT_EQ(aside, 1);
}

}  // namespace
}  // namespace tavelo
