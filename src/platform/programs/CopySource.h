// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "platform/programs/ProcessTable.h"

namespace tavelo::platform {

// Who put something on the clipboard, as far as the running processes tell.
enum class CopySource {
    Ordinary,
    PasswordTool,  // a password tool that marks nothing as secret (or a program that closed
                   // itself to its user, as such tools do), or a helper it started
    Unknown,       // a helper whose starter cannot be told: it may be a password tool
};

// The display a copy was made on. Helpers started for another one (another session of the same
// user, or a test's) are no part of it.
struct CopyDisplay {
    std::string variable;  // "DISPLAY" or "WAYLAND_DISPLAY"
    std::string name;      // ":1"; for Wayland the socket's path
};

// The path of the socket that WAYLAND_DISPLAY `name` names (else "wayland-0"), which is relative
// to XDG_RUNTIME_DIR `runtime` unless it is a path itself.
std::string waylandSocketPath(const char* name, const char* runtime);

// Whether `executable` (a program's file name) keeps a clipboard history and offers the clipboard
// again when its owner goes (Klipper, Parcellite, …).
bool isClipboardKeeper(std::string_view executable);

// The processes whose details copySource reads: clipboard helpers (xclip, xsel, wl-copy:
// programs that take the clipboard for another and fork into the background to hold it),
// password tools, and the interpreters that may run one as a script.
bool needsDetails(const ProcessInfo& process);

// The source of a copy whose connection the system ties to process `owner` (what the X server
// recorded when the owner connected), or to no process (Wayland's data-control, the X bridge of
// a Wayland compositor, an X server without client ids).
//
// Password tools have a helper hold the clipboard: xclip or xsel on X11, wl-copy on Wayland. Each
// forks into the background and its parent exits, so the process the X server recorded is soon
// gone, and data-control names none. Then the live helpers on `display` tell, through their
// families: their ancestors, their process group (which keeps the program that started them,
// or the script's subshell that waits to clear the clipboard) and their session's leader.
// Unknown: a recorded owner that is gone with no such helper running, or a helper that cut every
// tie to its starter (xsel starts a session of its own) while a password tool runs.
// `processes` need the details that needsDetails asks for.
CopySource copySource(const ProcessTable& processes, std::optional<pid_t> owner,
                      const CopyDisplay& display);

// The process groups of the live helpers on `display` that a password tool started. Where a
// helper has to borrow a window to take the clipboard (wl-copy on GNOME), it hands the copy on to
// a new helper of its group, which may run on once the tool has ended: a copy that a helper of
// one of these groups makes later is still the tool's (helperOfGroupsRuns).
std::set<pid_t> passwordToolHelperGroups(const ProcessTable& processes, const CopyDisplay& display);
// How many live helpers were started for `display`.
std::size_t helpersRunning(const ProcessTable& processes, const CopyDisplay& display);

// Whether a live helper on `display` belongs to one of `groups`.
bool helperOfGroupsRuns(const ProcessTable& processes, const CopyDisplay& display,
                        const std::set<pid_t>& groups);

}  // namespace tavelo::platform
