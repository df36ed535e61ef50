// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace tavelo {
namespace {

// replaceFile() names its temporaries with this and removeLeftoverTemporaries() finds them by it,
// so changing it would leave older leftovers unrecognised.
constexpr std::string_view kTemporaryInfix = ".tmp.";
constexpr std::size_t kTemporarySuffixLength = 6;  // mkostemp's XXXXXX

// Creates the folder and its missing parents.
int makeFolders(const std::filesystem::path& folder, mode_t mode) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return 0;
    }
    // Parents come first: for /a/b/c with only /a present, /a/b is made and then /a/b/c. The
    // recursion ends at an existing folder, at the root, which is its own parent, or at a name
    // without a parent.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const int parentError = makeFolders(folder.parent_path(), mode)) {
            return parentError;
        }
    }
    // Another process may have made the folder since the check above, so EEXIST is no failure.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

// A name mkostemp made from `prefix`: the prefix and six letters or digits.
bool temporaryName(std::string_view name, std::string_view prefix) {
    // For the prefix "a.json.tmp." of 11 characters, only names of exactly 17 go on to the letter
    // check.
    if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Follows the links one by one, so a link to a file that does not exist yet still gives that
// file's path. The limit of 40 steps ends a circle of links.
std::filesystem::path linkTarget(std::filesystem::path file) {
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!std::filesystem::is_symlink(file, error)) {
            return file;
        }
        const auto target = std::filesystem::read_symlink(file, error);
        if (error) {
            return file;
        }
        // A relative target counts from the link's own folder, not from the working directory.
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file;
}

int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write() may take only part: of 10 bytes it may accept 4, and the loop goes on with the
        // other 6. Interrupted by a signal before writing anything, it is tried again.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::optional<FileError> replaceFile(const std::filesystem::path& path, mode_t fileMode,
                                     mode_t folderMode, const std::function<int(int fd)>& produce,
                                     int* keptOpen) {
    const auto file = linkTarget(path);
    const auto folder = file.parent_path();
    if (const int error = makeFolders(folder, folderMode)) {
        return FileError{"create the folder " + folder.string(), error};
    }
    // The temporary sits in the target's own folder because rename() cannot cross file systems.
    // mkostemp() overwrites the X's in place, so the string then holds the real name.
    std::string temporary = file.string() + std::string(kTemporaryInfix) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return FileError{"create a file in " + folder.string(), errno};
    }
    // From here the first error is kept, the later steps are skipped, and the cleanup below
    // removes the temporary, leaving the old file untouched.
    int error = produce(fd);
    // mkostemp() creates the file for its owner only; the wanted mode is set once the content is
    // in, and unlike a mode given at creation it is not cut by the umask.
    if (error == 0 && ::fchmod(fd, fileMode) != 0) {
        error = errno;
    }
    // Has to precede the rename, or a crash could leave the new name on content that never reached
    // the disk.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // close() may report a delayed write error; a descriptor kept open had fsync report it.
    if (keptOpen == nullptr && ::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // Without keptOpen the descriptor was closed above and must not be closed twice.
        if (keptOpen != nullptr) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        return FileError{"write " + file.string(), error};
    }
    if (keptOpen != nullptr) {
        *keptOpen = fd;
    }
    // Comes after the rename because the changed folder entry is what gets flushed.
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return std::nullopt;
}

// A temporary still being written matches too, so this must not run during a replaceFile() on the
// same path. A folder that cannot be opened counts as nothing removed.
int removeLeftoverTemporaries(const std::filesystem::path& path) {
    const auto file = linkTarget(path);
    const std::string name = file.filename().string();
    // Earlier versions named theirs without the infix.
    const std::string prefixes[] = {name + std::string(kTemporaryInfix), name + "."};
    DIR* folder = ::opendir(file.parent_path().c_str());
    if (folder == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        const bool ours =
            std::any_of(std::begin(prefixes), std::end(prefixes),
                        [&](const std::string& p) { return temporaryName(entryName, p); });
        if (ours && ::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(folder);
    return removed;
}

}  // namespace tavelo
