// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/InstanceChannel.h"

namespace tavelo {

// What the command line asks for. Help, the version and mistakes are answered without starting
// anything or reaching a running Tavelo.
struct CommandLine {
    enum class Action {
        Run,      // start, or have the running Tavelo toggle its panel
        Command,  // `request` for the running Tavelo (--quit, --list…)
        Help,     // `text` goes to standard output
        Version,  // `text` goes to standard output
        Mistake,  // `text` goes to standard error, the exit status is 2
    };
    Action action = Action::Run;
    std::string text;
    platform::InstanceChannel::Request request;
    bool nulSeparated = false;  // a List written with NUL after each record
};

// Exit statuses of the commands, as --help and the manual page list them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDone = 1;
inline constexpr int kExitMistake = 2;

CommandLine readCommandLine(int argc, char** argv, const std::string& version);

}  // namespace tavelo
