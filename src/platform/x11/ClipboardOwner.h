#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::platform {

// A program that put something on the clipboard, as the system knows it.
struct OwnerProcess {
    std::string executable;         // the file name of its program, e.g. "keepassxc-cli"
    std::vector<std::string> argv;  // its command line
};

// The process with `pid` and its ancestors, nearest first, as far as /proc tells (at most
// `depth` of them).
std::vector<OwnerProcess> processAndAncestors(pid_t pid, int depth = 4);

// Whether the copy comes from a password tool that marks nothing as secret: the program itself
// (keepassxc-cli clip) or a script run by one (pass -c, which has xclip hold the password).
bool fromPasswordTool(const std::vector<OwnerProcess>& processes);

}  // namespace tavelo::platform
