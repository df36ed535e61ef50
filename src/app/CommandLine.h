#pragma once

#include <string>

namespace tavelo {

// What the command line asks for. Help, the version and mistakes are answered without starting
// anything or reaching a running Tavelo.
struct CommandLine {
    enum class Action {
        Run,      // start, or have the running Tavelo toggle its panel
        Help,     // `text` goes to standard output
        Version,  // `text` goes to standard output
        Mistake,  // `text` goes to standard error, the exit status is 2
    };
    Action action = Action::Run;
    std::string text;
};

CommandLine readCommandLine(int argc, char** argv, const std::string& version);

}  // namespace tavelo
