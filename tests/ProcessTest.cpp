// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/Process.h"

namespace tavelo::test {
namespace {

using namespace std::chrono_literals;

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// A test that gives up half-way (a compositor that never answers) only drops its Process: what
// that process started must go with it, as the compositor's X server and session bus must.
TEST(ProcessTest, WhatAProcessStartedEndsWithIt) {
    struct Case {
        const char* what;
        const char* script;  // prints the id of a child it leaves running
    };
    const Case cases[] = {
        {"a child beside the running parent", "sleep 300 & echo $!; exec sleep 300"},
        {"a child of a parent that has ended", "sleep 300 & echo $!"},
        {"a child that ignores SIGTERM", "(trap '' TERM; exec sleep 300) & echo $!; sleep 300"},
    };
    for (const auto& [what, script] : cases) {
        pid_t child = 0;
        {
            Process parent({"sh", "-c", script});
            ASSERT_TRUE(eventually([&] { return parent.output().find('\n') != std::string::npos; }))
                << what;
            child = std::stoi(parent.output());
            ASSERT_TRUE(alive(child)) << what;
        }
        // Reaped by init (or the test runner) once killed; gone or a zombie soon after.
        EXPECT_TRUE(eventually(
            [&] {
                return !alive(child) ||
                       readFile("/proc/" + std::to_string(child) + "/stat").find(") Z") !=
                           std::string::npos;
            },
            10s))
            << what;
    }
}

}  // namespace
}  // namespace tavelo::test
