// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "support/Keepers.h"
#include "support/PasswordTools.h"
#include "support/TaveloProcess.h"
#include "support/XServer.h"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::Process;
using Tools = test::PasswordTools;

// A clipboard keeper of Debian's, as a desktop runs it beside Tavelo.
struct Keeper {
    const char* name;
    std::function<std::optional<fs::path>()> program;
    std::vector<std::string> arguments;
    // Whether it offers a text again when the owner goes: the owner's (Klipper), or the newest it
    // saw, which may be older (Parcellite looks twice a second).
    bool restoresWhenTheOwnerGoes;
};

// A program of Debian's, where the suite has it.
std::function<std::optional<fs::path>()> installed(const char* name) {
    return [name]() -> std::optional<fs::path> {
        const fs::path program = fs::path("/usr/bin") / name;
        return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    };
}

void PrintTo(const Keeper& keeper, std::ostream* out) {
    *out << keeper.name;
}

std::string nameOf(const testing::TestParamInfo<Keeper>& info) {
    std::string name = info.param.name;
    std::erase(name, '-');
    return name;
}

class KeeperTest : public ::testing::TestWithParam<Keeper> {
protected:
    void SetUp() override {
        const auto program = GetParam().program();
        if (!program) {
            GTEST_SKIP() << "this Debian suite has no " << GetParam().name << " of its own";
        }
        auto argv = GetParam().arguments;
        argv.insert(argv.begin(), program->string());
        auto environment = x.environment();
        environment.insert({{"HOME", (home / "keeper").string()},
                            {"XDG_CONFIG_HOME", (home / "keeper" / "config").string()},
                            {"XDG_DATA_HOME", (home / "keeper" / "data").string()},
                            {"XDG_CACHE_HOME", (home / "keeper" / "cache").string()},
                            {"QT_QPA_PLATFORM", "xcb"}});
        fs::create_directories(home / "keeper");
        // It watches once it offers again what a program that went away had copied. Parcellite
        // now and then never does so after a start, however long a test waits (why is not
        // known): it is started again then, as a user would.
        std::string errors;
        const bool watching = eventually(
            [&] {
                keeper = std::make_unique<Process>(argv, environment);
                const bool offersAgain = eventually([&] { return offersAgainOnce(); }, 15s);
                errors += keeper->errors();
                return offersAgain;
            },
            45s);
        ASSERT_TRUE(watching) << GetParam().name << " did not start: " << errors;
        tavelo.start();
    }
    // Whether the keeper, after a program copied and went away, offers that copy again (or,
    // for one that does not, is still running).
    bool offersAgainOnce() {
        auto owner = x.takeClipboard(CLIPBOARD_OWNER_BINARY, {"--text", "listo"});
        std::this_thread::sleep_for(1s);  // Parcellite looks twice a second
        owner.reset();
        if (!GetParam().restoresWhenTheOwnerGoes) {
            std::this_thread::sleep_for(2s);
            return keeper->running();
        }
        return eventually([&] { return x.paste() == "listo"; }, 1s);
    }
    void TearDown() override {
        tavelo.stop();
        keeper.reset();
        fs::remove_all(home);
    }

    bool storeHolds(const std::string& text) {
        return eventually([&] { return stored(text); }, 5s);
    }
    bool stored(const std::string& text) {
        return tavelo.storeContent().find("\"" + text + "\"") != std::string::npos;
    }
    // Once the owner has gone and the keeper offers a text again (none, for one that does not).
    void ownerGoes(std::unique_ptr<Process> owner) {
        owner.reset();
        if (GetParam().restoresWhenTheOwnerGoes) {
            EXPECT_TRUE(eventually([&] { return !x.paste().empty(); }, 5s))
                << GetParam().name << " offered nothing";
        }
    }
    void commandSucceeds(const std::string& argument) {
        Process command({TAVELO_BINARY, argument}, tavelo.environment());
        ASSERT_EQ(command.wait(test::kColdStart), 0) << command.errors();
    }

    test::XServer x{{.windowManager = "openbox"}};
    fs::path home = test::makeTemporaryDirectory();
    test::TaveloProcess tavelo{x, home};
    std::unique_ptr<Process> keeper;
};

// Debian's keepassxc-cli and pass mark nothing and have xclip hold the password; when xclip
// ends, a keeper that recorded it offers it again under its own name: it stays out.
TEST_P(KeeperTest, APasswordAKeeperOffersAgainIsNeverRecorded) {
    Tools tools;
    int after = 0;
    for (const auto tool : Tools::kTools) {
        for (const auto launch : {Tools::Launch::ShellJob, Tools::Launch::WrapperScript}) {
            SCOPED_TRACE(std::string(test::name(tool)) + ", " + test::name(launch));
            const std::string secret = Tools::secret(tool);
            auto password = tools.copyPassword(tool, launch, x.environment());
            ASSERT_TRUE(eventually([&] { return x.paste() == secret; }, 20s))
                << x.paste() << password->errors();
            ownerGoes(std::move(password));
            // Recorded only once what the keeper offered has been looked at.
            const std::string next = "despu\u00e9s " + std::to_string(++after);
            x.copy(next);
            ASSERT_TRUE(storeHolds(next)) << tavelo.storeContent();
            EXPECT_FALSE(stored(secret)) << tavelo.storeContent();
        }
    }
}

// What a keeper offers again of a program that went away is the copy already dealt with: it is
// not saved again, and a text the user cleared from the history does not come back.
TEST_P(KeeperTest, ATextAKeeperOffersAgainIsNeitherSavedAgainNorBroughtBack) {
    // Each save writes a new file in the old one's place.
    const auto savedFile = [&] {
        struct stat file;
        return ::stat(tavelo.storeFile().c_str(), &file) == 0 ? file.st_ino : 0;
    };
    auto owner = x.takeClipboard(CLIPBOARD_OWNER_BINARY, {"--text", "arriba"});
    ASSERT_TRUE(storeHolds("arriba"));
    std::this_thread::sleep_for(1s);  // a copy the user made stays a while
    const auto before = savedFile();
    ownerGoes(std::move(owner));
    // Two of the half-second polls a clipboard that cannot tell of changes would make.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(savedFile(), before) << "saved again";

    owner = x.takeClipboard(CLIPBOARD_OWNER_BINARY, {"--text", "borrada"});
    ASSERT_TRUE(storeHolds("borrada"));
    std::this_thread::sleep_for(1s);
    commandSucceeds("--clear");
    ASSERT_TRUE(eventually([&] { return !stored("borrada"); }));
    ownerGoes(std::move(owner));
    x.copy("marca");
    ASSERT_TRUE(storeHolds("marca"));
    EXPECT_FALSE(stored("borrada")) << tavelo.storeContent();
}

// The keeper reads each copy as it is made, and xclip serves one reader at a time: a request of
// ours that comes while it serves the keeper a large text goes unanswered, and is made again.
TEST_P(KeeperTest, LargeCopiesTheKeeperReadsAsTheyAreMadeAreRecorded) {
    for (int i = 0; i < 4; ++i) {
        const std::string text = "grande " + std::to_string(i) + " " + std::string(2 << 20, 'g');
        x.copy(text);
        EXPECT_TRUE(storeHolds(text)) << "copy " << i;
    }
}

// A Qt program that quits hands its clipboard to the desktop's clipboard manager (xfce4-clipman,
// Parcellite), which offers it from then on: the same copy, not a new one.
TEST_P(KeeperTest, WhatAQuittingProgramHandsTheClipboardManagerDoesNotComeBack) {
    Process program({QT_COPY_BINARY, "de un programa Qt", "3000"}, x.environment());
    ASSERT_TRUE(storeHolds("de un programa Qt"));
    commandSucceeds("--clear");
    ASSERT_TRUE(program.wait(20s)) << "the program quit";
    // Whoever offers it now (the clipboard manager takes over as the program leaves), it stays
    // cleared.
    // xfce4-clipman answers Qt's hand-over late, and takes over some seconds after it.
    if (!eventually([&] { return x.paste() == "de un programa Qt"; }, 10s)) {
        std::cout << GetParam().name << " did not take over what the program left\n";
    }
    std::this_thread::sleep_for(1s);
    x.copy("marca");
    ASSERT_TRUE(storeHolds("marca"));
    EXPECT_FALSE(stored("de un programa Qt")) << tavelo.storeContent();
}

INSTANTIATE_TEST_SUITE_P(
    Debian, KeeperTest,
    ::testing::Values(Keeper{"Klipper", test::klipperProgram, {}, true},
                      Keeper{"Parcellite", installed("parcellite"), {"-n"}, true},
                      Keeper{"xfce4-clipman", installed("xfce4-clipman"), {}, false}),
    nameOf);

}  // namespace
}  // namespace tavelo
