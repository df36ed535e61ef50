// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo {

struct FileError {
    std::string action;  // what failed, e.g. "write /home/ana/.config/tavelo/defaults.json"
    int code;            // errno
};

// Writes all of `data` to `fd`; 0 or the errno that stopped it.
int writeAll(int fd, std::string_view data);

// Replaces `file` atomically and durably: the new content goes to a temporary file beside it
// (named `file`.tmp.XXXXXX), which is flushed to disk and renamed over the old one, and the
// folder is flushed so the rename survives a crash. A crash leaves the old or the new content,
// never a mix. Missing folders are made with `folderMode`; a file that is a symbolic link is
// replaced at its target, so the link stays. `produce` writes the content to the descriptor it
// is given and returns 0 or an errno. With `keptOpen`, the new file's descriptor is handed over
// there instead of being closed.
std::optional<FileError> replaceFile(const std::filesystem::path& file, mode_t fileMode,
                                     mode_t folderMode, const std::function<int(int fd)>& produce,
                                     int* keptOpen = nullptr);

// The path a symbolic link names in the end (`file` itself when it is none).
std::filesystem::path linkTarget(std::filesystem::path file);

// Removes the temporary files that replaceFile left beside `file` when the process was killed
// mid-way; returns how many.
int removeLeftoverTemporaries(const std::filesystem::path& file);

}  // namespace tavelo
