// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/programs/CopySource.h"
#include "support/Process.h"

namespace tavelo::platform {
namespace {

ProcessInfo process(pid_t pid, pid_t parent, pid_t group, pid_t session, std::string executable,
                    std::vector<std::string> argv, std::vector<std::string> environment = {}) {
    return {.pid = pid,
            .parent = parent,
            .group = group,
            .session = session,
            .executable = std::move(executable),
            .argv = std::move(argv),
            .environment = std::move(environment)};
}

// One that closed itself to its user: the system shows its name, command line and family only.
ProcessInfo closedToItsUser(ProcessInfo process) {
    process.hidden = true;
    process.environment.clear();
    return process;
}

// A desktop's processes: a terminal with an interactive shell, and a launcher.
std::vector<ProcessInfo> desktop() {
    return {
        process(1, 0, 1, 1, "systemd", {"/sbin/init"}),
        process(90, 1, 90, 90, "sway", {"sway"}),
        process(100, 90, 100, 100, "foot", {"foot"}),
        process(200, 100, 200, 200, "bash", {"bash"}),
    };
}

const CopyDisplay kDisplay{"DISPLAY", ":1"};

ProcessTable with(std::vector<ProcessInfo> extra) {
    auto processes = desktop();
    processes.insert(processes.end(), extra.begin(), extra.end());
    return ProcessTable(std::move(processes));
}

// wl-copy on GNOME borrows a window to take the clipboard and hands the copy to a new helper of
// its group, which runs on after keepassxc-cli has ended: that helper's copy is still the tool's
// for whoever remembered the group, and no one else's copy is.
TEST(CopySourceTest, AToolsHelperGroupIsKnownByItsHelpersAfterTheToolHasEnded) {
    const auto tool =
        process(300, 200, 300, 200, "keepassxc-cli", {"keepassxc-cli", "clip", "db.kdbx", "mail"});
    const auto firstHelper = process(302, 1, 300, 200, "xclip", {"xclip"});
    const auto ordinaryHelper = process(602, 1, 601, 200, "xclip", {"xclip", "-sel", "c"});
    const auto otherDisplays = process(702, 1, 700, 200, "xclip", {"xclip"}, {"DISPLAY=:7"});
    const auto groups =
        passwordToolHelperGroups(with({tool, firstHelper, ordinaryHelper}), kDisplay);
    EXPECT_EQ(groups, std::set<pid_t>{300});

    const auto handedOn = process(305, 1, 300, 200, "xclip", {"xclip"});
    const ProcessTable toolEnded = with({handedOn, ordinaryHelper});
    EXPECT_EQ(copySource(toolEnded, std::nullopt, kDisplay), CopySource::Ordinary)
        << "nothing but the group tells";
    EXPECT_TRUE(helperOfGroupsRuns(toolEnded, kDisplay, groups));
    EXPECT_FALSE(helperOfGroupsRuns(with({ordinaryHelper}), kDisplay, groups));
    EXPECT_FALSE(helperOfGroupsRuns(with({otherDisplays}), kDisplay, {700}));
}

TEST(CopySourceTest, HelpersStartedByPasswordToolsAreToldByTheirFamilies) {
    struct Case {
        const char* what;
        std::vector<ProcessInfo> processes;
        std::optional<pid_t> owner;
        CopySource expected;
    };
    const auto keepassxcJob =
        process(300, 200, 300, 200, "keepassxc-cli", {"keepassxc-cli", "clip", "db.kdbx", "mail"});
    // What the X server recorded (301) forked the helper (302) and ended.
    const auto keepassxcHelper =
        process(302, 1, 300, 200, "xclip", {"xclip", "-selection", "clipboard"});
    // pass has ended; its subshell waits to put the old clipboard back.
    const auto passSubshell =
        process(501, 1, 500, 200, "bash", {"bash", "/usr/bin/pass", "-c", "m"});
    const auto passSleeper = process(502, 501, 500, 200, "bash", {"password store sleep on :0"});
    const auto passHelper =
        process(504, 1, 500, 200, "xclip", {"xclip", "-selection", "clipboard"});
    const auto ordinaryHelper = process(602, 1, 601, 200, "xclip", {"xclip", "-sel", "c"});
    const auto untiedHelper = process(801, 1, 800, 800, "xsel", {"xsel", "-b", "-i"});
    // A program that closed itself to its user, as keepassxc-cli does, known by the name it
    // gives itself: what is not a tool's name still is no ordinary program.
    const auto closedJob = closedToItsUser(process(350, 200, 350, 200, "vault", {"vault", "copy"}));
    const Case cases[] = {
        {"a program closed to its user leads the helper's group",
         {closedJob, process(352, 1, 350, 200, "xclip", {"xclip"})},
         351,
         CopySource::PasswordTool},
        {"the recorded owner is closed to its user", {closedJob}, 350, CopySource::PasswordTool},
        {"an ordinary xclip beside a closed program of another job",
         {ordinaryHelper, closedJob},
         600,
         CopySource::Ordinary},
        {"the recorded owner is gone, the tool leads the helper's group",
         {keepassxcJob, keepassxcHelper},
         301,
         CopySource::PasswordTool},
        {"the recorded owner still runs under the tool",
         {keepassxcJob, process(301, 300, 300, 200, "xclip", {"xclip"})},
         301,
         CopySource::PasswordTool},
        {"a wrapper script leads the group and still runs; the tool is a member",
         {process(400, 90, 400, 400, "sh", {"/bin/sh", "/home/u/bin/password"}),
          process(401, 400, 400, 400, "keepassxc-cli", {"keepassxc-cli", "clip", "db", "x"}),
          process(403, 1, 400, 400, "xclip", {"xclip"})},
         402,
         CopySource::PasswordTool},
        {"a launcher's group whose leader is gone",
         {process(401, 1, 399, 399, "keepassxc-cli", {"keepassxc-cli", "clip", "db", "x"}),
          process(403, 1, 399, 399, "xclip", {"xclip"})},
         402,
         CopySource::PasswordTool},
        {"pass has ended, its subshell waits",
         {passSubshell, passSleeper, passHelper},
         503,
         CopySource::PasswordTool},
        {"wl-copy of pass, and data-control names no owner",
         {passSubshell, passSleeper, process(504, 1, 500, 200, "wl-copy", {"wl-copy"})},
         std::nullopt,
         CopySource::PasswordTool},
        {"an ordinary xclip typed in the shell", {ordinaryHelper}, 600, CopySource::Ordinary},
        {"an ordinary xclip beside a password tool of another job",
         {ordinaryHelper, process(700, 200, 700, 200, "keepassxc-cli", {"keepassxc-cli"})},
         600,
         CopySource::Ordinary},
        {"an ordinary program, while pass's helper runs",
         {passSubshell, passHelper},
         100,
         CopySource::Ordinary},
        {"an ordinary wl-copy",
         {process(602, 1, 601, 200, "wl-copy", {"wl-copy"})},
         std::nullopt,
         CopySource::Ordinary},
        {"no owner named and no helper: a program's own copy",
         {},
         std::nullopt,
         CopySource::Ordinary},
        {"the recorded owner is gone and no helper runs", {}, 301, CopySource::Unknown},
        // xsel forks twice and starts a session of its own: nothing ties it to its starter.
        {"xsel cut its ties, no password tool runs", {untiedHelper}, 799, CopySource::Ordinary},
        {"xsel cut its ties while a password tool runs for another display",
         {untiedHelper, process(900, 1, 900, 900, "gopass", {"gopass", "unclip"}, {"DISPLAY=:2"})},
         799,
         CopySource::Ordinary},
        {"xsel cut its ties beside closed programs of no tool's name (an agent, a sandbox)",
         {untiedHelper, closedJob,
          closedToItsUser(process(960, 1, 960, 960, "ssh-agent", {"ssh-agent"}))},
         799,
         CopySource::Ordinary},
        {"xsel cut its ties while a closed password tool runs",
         {untiedHelper, closedToItsUser(process(970, 1, 970, 970, "keepassxc-cli",
                                                {"keepassxc-cli", "clip", "db", "x"}))},
         799,
         CopySource::Unknown},
        {"xsel cut its ties while a password tool runs",
         {untiedHelper,
          process(900, 1, 900, 900, "gopass", {"gopass", "unclip", "--timeout", "45"})},
         799,
         CopySource::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(copySource(with(c.processes), c.owner, kDisplay), c.expected);
    }
}

TEST(CopySourceTest, ScriptsAreKnownByTheScriptTheirInterpreterRuns) {
    struct Case {
        std::vector<std::string> argv;
        const char* executable;
        CopySource expected;
    };
    const Case cases[] = {
        {{"bash", "/usr/bin/pass", "-c", "mail"}, "bash", CopySource::PasswordTool},
        {{"/bin/sh", "-e", "/usr/bin/passmenu"}, "dash", CopySource::PasswordTool},
        {{"python3", "/usr/local/bin/rofi-pass"}, "python3.11", CopySource::PasswordTool},
        {{"bash", "/home/u/bin/compass"}, "bash", CopySource::Ordinary},
        {{"bash"}, "bash", CopySource::Ordinary},
        {{"pass", "-c", "mail"}, "vim", CopySource::Ordinary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(
            copySource(with({process(300, 200, 300, 200, c.executable, c.argv)}), 300, kDisplay),
            c.expected);
    }
}

TEST(CopySourceTest, OnlyHelpersStartedForTheCopysDisplayTell) {
    // pass -c in another session of the same user (another display) while xclip copies here.
    const auto processes = [](std::vector<std::string> passEnvironment) {
        return with({process(501, 1, 500, 500, "bash", {"bash", "/usr/bin/pass", "-c", "m"}),
                     process(504, 1, 500, 500, "xclip", {"xclip"}, std::move(passEnvironment)),
                     process(602, 1, 601, 200, "xclip", {"xclip"}, {"DISPLAY=:1"})});
    };
    struct Case {
        std::vector<std::string> passEnvironment;
        CopySource expected;
    };
    const Case cases[] = {
        {{"HOME=/home/u", "DISPLAY=:2"}, CopySource::Ordinary},
        {{"DISPLAY=:1.0"}, CopySource::PasswordTool},  // the same display, named with its screen
        {{"HOME=/home/u"}, CopySource::Ordinary},      // started for no X display
        {{}, CopySource::PasswordTool},                // a helper that does not show it counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passEnvironment.empty() ? "" : c.passEnvironment.back());
        EXPECT_EQ(copySource(processes(c.passEnvironment), 600, kDisplay), c.expected);
    }
    // The other session's helper ending just as it was read: its environment was already gone.
    auto ending = processes({});
    auto rows = ending.processes();
    std::find_if(rows.begin(), rows.end(), [](const auto& p) { return p.pid == 504; })->ended =
        true;
    EXPECT_EQ(copySource(ProcessTable(rows), 600, kDisplay), CopySource::Ordinary);
    const auto onWayland =
        with({process(501, 1, 500, 500, "bash", {"bash", "/usr/bin/pass", "-c", "m"}),
              process(504, 1, 500, 500, "wl-copy", {"wl-copy"},
                      {"XDG_RUNTIME_DIR=/run/user/7", "WAYLAND_DISPLAY=wl-2"})});
    // Display names are relative to each session's runtime folder.
    EXPECT_EQ(copySource(onWayland, std::nullopt, {"WAYLAND_DISPLAY", "/run/user/7/wl-1"}),
              CopySource::Ordinary);
    EXPECT_EQ(copySource(onWayland, std::nullopt, {"WAYLAND_DISPLAY", "/run/user/8/wl-2"}),
              CopySource::Ordinary);
    EXPECT_EQ(copySource(onWayland, std::nullopt, {"WAYLAND_DISPLAY", "/run/user/7/wl-2"}),
              CopySource::PasswordTool);
}

TEST(CopySourceTest, TheSnapshotShowsThisProcessAndItsFamily) {
    const auto table =
        ProcessTable::snapshot([](const ProcessInfo& p) { return p.pid == ::getpid(); });
    const auto* self = table.find(::getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_EQ(self->group, ::getpgrp());
    EXPECT_EQ(self->session, ::getsid(0));
    EXPECT_EQ(self->executable, "backend_tests");
    // The environment of the processes asked for only.
    EXPECT_TRUE(std::any_of(self->environment.begin(), self->environment.end(),
                            [](const std::string& entry) { return entry.starts_with("PATH="); }));
    ASSERT_NE(table.find(::getppid()), nullptr);
    EXPECT_TRUE(table.find(::getppid())->environment.empty());
    EXPECT_EQ(copySource(table, ::getpid(), kDisplay), CopySource::Ordinary);
}

// keepassxc-cli closes itself to its own user: the system then shows that user neither its
// program's file nor its environment, only the name it gives itself (15 bytes of it) and its
// command line. The snapshot knows it by that name, whole, and as closed.
TEST(CopySourceTest, TheSnapshotKnowsAProcessClosedToItsUserByTheNameItGivesItself) {
    if (::getuid() == 0) {
        GTEST_SKIP() << "root is shown every process's program";
    }
    const std::filesystem::path folder = test::makeTemporaryDirectory();
    const auto longName = folder / "a-closed-program-of-long-name";
    std::filesystem::create_symlink(CLOSED_COPY_BINARY, longName);
    struct Case {
        std::string program;
        std::string name;
    };
    const Case cases[] = {{CLOSED_COPY_BINARY, "closed_copy"},
                          {longName.string(), longName.filename().string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Process closed({c.program});
        ASSERT_TRUE(test::eventually([&] { return closed.output() == "closed\n"; }));
        const auto table = ProcessTable::snapshot(needsDetails);
        const auto* process = table.find(closed.pid());
        ASSERT_NE(process, nullptr);
        EXPECT_TRUE(process->hidden);
        EXPECT_EQ(process->executable, c.name);
        EXPECT_EQ(copySource(table, closed.pid(), kDisplay), CopySource::PasswordTool);
        EXPECT_FALSE(table.find(::getpid())->hidden) << "an open one of the same user";
    }
    std::filesystem::remove_all(folder);
}

TEST(CopySourceTest, TheSnapshotTellsAProcessThatHasEndedAndAwaitsItsParent) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_TRUE(test::eventually([&] {
        const auto processes = ProcessTable::snapshot();
        const auto* ended = processes.find(child);
        return ended != nullptr && ended->ended;
    }));
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(ProcessTable::snapshot().find(child), nullptr);
}

}  // namespace
}  // namespace tavelo::platform
