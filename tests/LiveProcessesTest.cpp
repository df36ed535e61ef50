// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/programs/LiveProcesses.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/Process.h"

namespace tavelo::platform {
namespace {

bool isSleep(const ProcessInfo& process) {
    return process.executable == "sleep";
}

std::set<pid_t> idsIn(const ProcessTable& table,
                      const std::function<bool(const ProcessInfo&)>& which) {
    std::set<pid_t> ids;
    for (const auto& process : table.processes()) {
        if (which(process)) {
            ids.insert(process.pid);
        }
    }
    return ids;
}

// Each look tells the processes started and ended since the last one, as a whole read of /proc
// would, though it reads only those.
TEST(LiveProcessesTest, EachLookSeesWhatStartedAndWhatEndedOfThoseItRereads) {
    LiveProcesses live(isSleep);
    live.look();
    std::vector<std::unique_ptr<test::Process>> sleeping;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 20; ++i) {
            sleeping.push_back(
                std::make_unique<test::Process>(std::vector<std::string>{"sleep", "600"}));
        }
        // Some end: their ends are seen, as what the details are asked of is read each time.
        for (int i = 0; i < 5; ++i) {
            sleeping.erase(sleeping.begin());
        }
        ASSERT_TRUE(test::eventually([&] {
            const auto& table = live.look();
            return idsIn(table, isSleep) == idsIn(ProcessTable::snapshot(), isSleep);
        })) << "a look and a whole read agree on the sleeping processes";
        for (const auto& process : sleeping) {
            const auto* known = live.look().find(process->pid());
            ASSERT_NE(known, nullptr);
            EXPECT_EQ(known->group, process->pid());
            EXPECT_FALSE(known->argv.empty()) << "details of what is asked for";
        }
    }
    // The one asked about is read anew, whatever it is.
    EXPECT_EQ(live.look(::getpid()).find(::getpid())->executable, "backend_tests");
}

// The ids go round: sleeping processes started with the highest ids stay while the next ones get
// the lowest (set through the system's own next-id file, as a busy machine gets there by
// itself), and each look agrees with a whole read as some of either end.
TEST(LiveProcessesTest, LooksStayRightWhereTheIdsWentRoundPastRunningProcesses) {
    const std::string nextId = "/proc/sys/kernel/ns_last_pid";
    const auto setNextId = [&](pid_t after) {
        std::ofstream file(nextId);
        file << after;
        file.close();
        return static_cast<bool>(file);
    };
    const auto maxId = std::stoi(test::readFile("/proc/sys/kernel/pid_max"));
    if (!setNextId(maxId - 30)) {
        GTEST_SKIP() << "this user cannot set where the ids go on";
    }
    LiveProcesses live(isSleep);
    live.look();
    std::vector<std::unique_ptr<test::Process>> sleeping;
    const auto agree = [&] {
        return test::eventually([&] {
            return idsIn(live.look(), isSleep) == idsIn(ProcessTable::snapshot(), isSleep);
        });
    };
    const auto start = [&](int count) {
        for (int i = 0; i < count; ++i) {
            sleeping.push_back(
                std::make_unique<test::Process>(std::vector<std::string>{"sleep", "600"}));
        }
    };
    start(10);  // at the top, and round to the start for the rest
    ASSERT_TRUE(agree()) << "a look across the end of the ids";
    ASSERT_TRUE(setNextId(1000));
    start(10);
    sleeping.erase(sleeping.begin(), sleeping.begin() + 3);  // of the highest
    sleeping.pop_back();                                     // and the lowest
    ASSERT_TRUE(agree()) << "a look from the start, with the highest still running";
    for (const auto& process : sleeping) {
        const auto* known = live.look().find(process->pid());
        ASSERT_NE(known, nullptr);
        EXPECT_EQ(known->executable, "sleep");
    }
}

// A process first seen between its fork and its exec shows its parent's program: the next look
// reads it again and sees the program it became.
TEST(LiveProcessesTest, AProcessSeenBeforeItsExecIsKnownByItsProgramAtTheNextLook) {
    LiveProcesses live(nullptr);
    live.look();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        ::close(go[1]);
        if (::read(go[0], &byte, 1) == 1) {
            ::execlp("sleep", "sleep", "600", nullptr);
        }
        ::_exit(1);
    }
    ::close(go[0]);
    std::string firstSeenAs;
    ASSERT_TRUE(test::eventually([&] {
        const auto* known = live.look().find(child);
        firstSeenAs = known != nullptr ? known->executable : "";
        return known != nullptr;
    }));
    EXPECT_EQ(firstSeenAs, "backend_tests");
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    ASSERT_TRUE(test::eventually([&] {
        const auto now = readProcess(child);
        return now && now->executable == "sleep";
    }));
    EXPECT_EQ(live.look().find(child)->executable, "sleep");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace tavelo::platform
