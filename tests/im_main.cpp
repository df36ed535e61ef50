// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestHome.h"
#include "support/TestUser.h"

// Each input method test starts a toolkit of its own on a session bus of its own, and Qt keeps
// its bus connection for the life of the process: a test needs a process of its own. ctest runs
// each alone; asked for several (a developer running the program), it runs itself once for each
// and reports them as one run.
namespace {

constexpr char kAlone[] = "TAVELO_TEST_ALONE";

// Runs this program with `arguments`; its exit status, or -1.
int runSelf(const std::vector<std::string>& arguments, bool alone, std::string* output) {
    int pipe[2] = {-1, -1};
    if (output != nullptr && ::pipe(pipe) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (output != nullptr) {
            ::dup2(pipe[1], STDOUT_FILENO);
            ::close(pipe[0]);
            ::close(pipe[1]);
        }
        if (alone) {
            ::setenv(kAlone, "1", 1);
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    if (output != nullptr) {
        ::close(pipe[1]);
        char buffer[4096];
        ssize_t read;
        while ((read = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<std::size_t>(read));
        }
        ::close(pipe[0]);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tests the arguments select, as gtest lists them ("Suite.Name").
std::vector<std::string> selectedTests(std::vector<std::string> arguments) {
    arguments.push_back("--gtest_list_tests");
    std::string listing;
    runSelf(arguments, true, &listing);
    std::vector<std::string> tests;
    std::istringstream lines(listing);
    std::string line;
    std::string suite;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] != ' ') {
            suite = line.substr(0, line.find(' '));
        } else {
            const auto start = line.find_first_not_of(' ');
            tests.push_back(suite + line.substr(start, line.find(' ', start) - start));
        }
    }
    return tests;
}

}  // namespace

int main(int argc, char** argv) {
    tavelo::test::becomeTestUser({TAVELO_SOURCE_DIR, TAVELO_BUILD_DIR});
    const std::vector<std::string> arguments(argv, argv + argc);  // as given, gtest's flags too
    ::testing::InitGoogleTest(&argc, argv);
    const tavelo::test::TestHome home;
    const bool listing =
        std::find(arguments.begin(), arguments.end(), "--gtest_list_tests") != arguments.end();
    if (listing || std::getenv(kAlone) != nullptr) {
        return RUN_ALL_TESTS();
    }
    const auto tests = selectedTests(arguments);
    if (tests.size() <= 1) {
        return RUN_ALL_TESTS();
    }
    std::vector<std::string> failed;
    for (const auto& test : tests) {
        std::vector<std::string> alone;
        for (const auto& argument : arguments) {
            if (!argument.starts_with("--gtest_filter=")) {
                alone.push_back(argument);
            }
        }
        alone.push_back("--gtest_filter=" + test);
        if (runSelf(alone, true, nullptr) != 0) {
            failed.push_back(test);
        }
    }
    std::printf("%zu tests, each in a process of its own: %zu failed\n", tests.size(),
                failed.size());
    for (const auto& test : failed) {
        std::printf("  FAILED %s\n", test.c_str());
    }
    return failed.empty() ? 0 : 1;
}
