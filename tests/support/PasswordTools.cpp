// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PasswordTools.h"

#include <stdexcept>

namespace tavelo::test {
namespace {

namespace fs = std::filesystem;

// Sets up a throwaway pass store and KeePassXC database holding one known secret each, and starts
// programs that copy those secrets, or ordinary text, to the clipboard. The constructor does the
// whole set-up, since the command lines built by copyPassword rely on its files. Every copy goes
// through launch, which adds the GnuPG and store folders to the environment and runs the command
// under bash or from a script. The caller owns the process returned and should end it first, as
// the destructor removes the folder it works from.
constexpr const char* kDatabasePassword = "unlock-db";

// Entries of more win over those of base, which is a copy and can be changed freely.
std::map<std::string, std::string> merged(std::map<std::string, std::string> base,
                                          const std::map<std::string, std::string>& more) {
    for (const auto& [key, value] : more) {
        base[key] = value;
    }
    return base;
}

void mustRun(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
             std::optional<std::string> input = std::nullopt) {
    // Put together before argv is moved from; at(1) throws if the command has no argument.
    const auto what = argv.front() + " " + argv.at(1);
    const auto result = run(std::move(argv), environment, std::move(input), kColdStart);
    if (result.status != 0) {
        throw std::runtime_error(what + " failed with " + std::to_string(result.status));
    }
}

// Single quotes stop the shell from expanding anything. A quote inside closes the string, adds an
// escaped one and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

PasswordTools::PasswordTools() : folder_(makeTemporaryDirectory()) {
    const auto gnupg = folder_ / "gnupg";
    fs::create_directory(gnupg);
    fs::permissions(gnupg, fs::perms::owner_all);
    // Present, so that no GnuPG version writes its own and starts a key-box daemon.
    writeFile(gnupg / "common.conf", "");
    environment_ = {{"GNUPGHOME", gnupg.string()},
                    {"PASSWORD_STORE_DIR", (folder_ / "store").string()}};
    // The agent is ours to stop: started here in the foreground, before anything starts one.
    agent_ =
        std::make_unique<Process>(std::vector<std::string>{"gpg-agent", "--homedir", gnupg.string(),
                                                           "--daemon", "--no-detach"},
                                  environment_);
    if (!eventually(
            [&] {
                // --no-autostart keeps the probe from starting an agent of its own, so success
                // means that one is already answering.
                return run({"gpg-connect-agent", "--no-autostart", "/bye"}, environment_).status ==
                       0;
            },
            kColdStart)) {
        throw std::runtime_error("gpg-agent did not come up");
    }
    // The order matters: pass init names this key, and insert needs the store that init makes. The
    // empty passphrase, given by loopback, spares GnuPG a prompt.
    mustRun({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
             "Tavelo Test <test@tavelo.invalid>", "futuredefault", "default", "never"},
            environment_);
    mustRun({"pass", "init", "test@tavelo.invalid"}, environment_);
    mustRun({"pass", "insert", "--multiline", "mail"}, environment_,
            std::string(kPassSecret) + "\n");

    const auto database = (folder_ / "passwords.kdbx").string();
    const std::string unlock = std::string(kDatabasePassword) + "\n";
    // db-create asks for the password twice, hence unlock + unlock; add takes it once to open the
    // database, then the entry's own password twice.
    mustRun({"keepassxc-cli", "db-create", "--set-password", "--decryption-time", "100", database},
            {}, unlock + unlock);
    mustRun({"keepassxc-cli", "add", "--quiet", "--password-prompt", database, "mail"}, {},
            unlock + kKeePassXCSecret + "\n" + kKeePassXCSecret + "\n");
    writeFile(folder_ / "unlock", unlock);
}

PasswordTools::~PasswordTools() {
    // The agent stops before its home is removed. The error code keeps remove_all from throwing a
    // filesystem error out of the destructor, which would end the program.
    agent_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

namespace {

// An empty WAYLAND_DISPLAY counts as X11, in step with launch, which unsets it. Callers paste the
// result unquoted so that the shell splits it into words.
std::string helperFor(const std::map<std::string, std::string>& environment) {
    const auto wayland = environment.find("WAYLAND_DISPLAY");
    return wayland != environment.end() && !wayland->second.empty() ? "wl-copy"
                                                                    : "xclip -selection clipboard";
}

}  // namespace

const char* PasswordTools::secret(Tool tool) {
    switch (tool) {
        case Tool::KeePassXC:
            return kKeePassXCSecret;
        case Tool::Pass:
            return kPassSecret;
        case Tool::Closed:
            break;
    }
    return kClosedSecret;
}

std::unique_ptr<Process> PasswordTools::copyPassword(
    Tool tool, Launch how, const std::map<std::string, std::string>& environment) {
    std::string command;
    switch (tool) {
        case Tool::KeePassXC:
            command = "keepassxc-cli clip --quiet " +
                      quoted((folder_ / "passwords.kdbx").string()) + " mail < " +
                      quoted((folder_ / "unlock").string());
            break;
        case Tool::Pass:
            command = "pass -c mail";
            break;
        case Tool::Closed:
            command =
                quoted(CLOSED_COPY_BINARY) + " " + kClosedSecret + " " + helperFor(environment);
            break;
    }
    return launch(command, how, environment);
}

std::unique_ptr<Process> PasswordTools::copyWithHelper(
    const std::string& text, Launch how, const std::map<std::string, std::string>& environment) {
    // printf %s adds no newline and takes the text as an argument, so percent signs survive and
    // the clipboard can be compared with the text exactly.
    return launch("printf %s " + quoted(text) + " | " + helperFor(environment), how, environment);
}

std::unique_ptr<Process> PasswordTools::launch(
    const std::string& command, Launch how, const std::map<std::string, std::string>& environment) {
    const auto all = merged(environment_, environment);
    // An X11 session has no WAYLAND_DISPLAY at all; keepassxc-cli takes an empty one for Wayland.
    const auto wayland = all.find("WAYLAND_DISPLAY");
    const std::string prelude =
        wayland != all.end() && wayland->second.empty() ? "unset WAYLAND_DISPLAY\n" : "";
    // The wait at the end means the command is not the last one, which bash might otherwise run in
    // place of itself instead of as a child.
    if (how == Launch::ShellJob) {
        // Job control on, as in a terminal: each command line a process group of its own.
        return std::make_unique<Process>(
            std::vector<std::string>{"bash", "-c", prelude + "set -m\n" + command + "\nwait\n"},
            all, std::nullopt, Process::Leads::Session);
    }
    // The counter gives each launch its own file (copy-1, copy-2), so a script that may still be
    // running is not overwritten.
    const auto script = folder_ / ("copy-" + std::to_string(++scripts_));
    writeFile(script, "#!/bin/sh\n" + prelude + command + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return std::make_unique<Process>(std::vector<std::string>{script.string()}, all, std::nullopt,
                                     Process::Leads::Session);
}

const char* name(PasswordTools::Tool tool) {
    switch (tool) {
        case PasswordTools::Tool::KeePassXC:
            return "keepassxc-cli clip";
        case PasswordTools::Tool::Pass:
            return "pass -c";
        case PasswordTools::Tool::Closed:
            break;
    }
    return "a program closed to its user";
}

const char* name(PasswordTools::Launch launch) {
    return launch == PasswordTools::Launch::ShellJob ? "shell job" : "wrapper script";
}

}  // namespace tavelo::test
