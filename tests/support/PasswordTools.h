// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/Process.h"

namespace tavelo::test {

// Debian's command-line password tools, each with one entry to copy: a KeePassXC database for
// keepassxc-cli, and a password store with a throwaway GnuPG key (its agent kept running here)
// for pass. Both hand the password to a clipboard helper: xclip on X11, wl-copy on Wayland. So
// does the third, closed_copy, a program of no tool's name that closes itself to its user as
// keepassxc-cli does: it stands for the password tools not known by name.
class PasswordTools {
public:
    enum class Tool { KeePassXC, Pass, Closed };
    static constexpr Tool kTools[] = {Tool::KeePassXC, Tool::Pass, Tool::Closed};
    // How the tool is started: typed in a shell with job control, or by a launcher running a
    // small script.
    enum class Launch { ShellJob, WrapperScript };

    static constexpr const char* kKeePassXCSecret = "kdbx-Secret-4e1f";
    static constexpr const char* kPassSecret = "store-Secret-90ab";
    static constexpr const char* kClosedSecret = "closed-Secret-3c7d";
    static const char* secret(Tool tool);

    // Throws when a tool is missing or fails to set up.
    PasswordTools();
    ~PasswordTools();

    // Copies the tool's password as `launch` would, in `environment` (the display's). The
    // process leads a session of its own, as a terminal's shell or a launcher's child does;
    // stopping it stops the tool and its helper.
    std::unique_ptr<Process> copyPassword(Tool tool, Launch launch,
                                          const std::map<std::string, std::string>& environment);
    // An ordinary copy of `text` through the same helper, started the same way.
    std::unique_ptr<Process> copyWithHelper(const std::string& text, Launch launch,
                                            const std::map<std::string, std::string>& environment);

private:
    std::unique_ptr<Process> launch(const std::string& command, Launch launch,
                                    const std::map<std::string, std::string>& environment);

    std::filesystem::path folder_;
    std::map<std::string, std::string> environment_;
    std::unique_ptr<Process> agent_;
    int scripts_ = 0;
};

const char* name(PasswordTools::Tool tool);
const char* name(PasswordTools::Launch launch);

}  // namespace tavelo::test
