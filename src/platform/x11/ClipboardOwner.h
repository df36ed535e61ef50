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

// The process with `pid`, its ancestors, and the leader of its process group with its ancestors,
// as far as /proc tells. The group matters for a helper that forked itself into the background
// (xclip, which keepassxc-cli and pass have hold the clipboard): its parent is gone, but it
// keeps the group of the program that started it.
std::vector<OwnerProcess> ownerFamily(pid_t pid);

// Whether the copy comes from a password tool that marks nothing as secret: the program itself
// (keepassxc-cli clip) or a script run by one (pass -c, which has xclip hold the password).
bool fromPasswordTool(const std::vector<OwnerProcess>& processes);

}  // namespace tavelo::platform
