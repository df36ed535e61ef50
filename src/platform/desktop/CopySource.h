#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/Log.h"
#include "platform/desktop/ProcessTable.h"

namespace tavelo::platform {

// Who put something on the clipboard, as far as the running processes tell.
enum class CopySource {
    Ordinary,
    PasswordTool,  // a password tool that marks nothing as secret, or a helper it started
    Unknown,       // a helper whose starter cannot be told: it may be a password tool
};

// The source of a copy whose connection the system ties to process `owner` (what the X server
// recorded when the owner connected), or to no process (Wayland's data-control, the X bridge of
// a Wayland compositor, an X server without client ids).
//
// Password tools have a helper hold the clipboard: xclip or xsel on X11, wl-copy on Wayland. Each
// forks into the background and its parent exits, so the process the X server recorded is soon
// gone, and data-control names none. Then the live helpers of that kind tell, through their
// families: their ancestors, their process group (which keeps the program that started them,
// or the script's subshell that waits to clear the clipboard) and their session's leader.
// Unknown: a recorded owner that is gone with no such helper running, or a helper that cut every
// tie to its starter (xsel starts a session of its own) while a password tool runs.
CopySource copySource(const ProcessTable& processes, std::optional<pid_t> owner);

// Whether a copy from `source` counts as concealed: never fetched, never recorded. Where only
// doubt keeps it out, the log says so (never what it holds).
bool concealsCopy(CopySource source, Log& log);

}  // namespace tavelo::platform
