// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/FileDefaultsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/AtomicFile.h"
#include "platform/NullServices.h"
#include "platform/file/JsonBuffer.h"
#include "platform/file/JsonEncoder.h"
#include "platform/file/JsonReader.h"
#include "platform/xdg/XdgPaths.h"

namespace tavelo::platform {
namespace {

// Keeps named strings and string lists in one JSON file that is rewritten whole on each change.
// Loading fills values_ and keeps the file open as heldFd_; a list leaves memory once it is handed
// out or saved, and listsInFile_ then names it as one to decode from the held file. loadedLists_
// names lists still in memory just as the file has them. A file that cannot be read is moved
// aside, and keepUnreadableFile_ stops all saving where no copy could be set apart.
std::string timeStamp() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// The first of `file`.unreadable-<stamp>[-n] for which `place` succeeds (it must never replace
// an existing file); none when every attempt fails, errno telling why the last did.
std::optional<std::string> placeAside(const std::filesystem::path& file,
                                      const std::function<bool(const std::string&)>& place) {
    // Taken once, so that all attempts share one stamp and differ only in the suffix: none at
    // first, then -1, -2 and so on up to -999.
    const std::string stamp = timeStamp();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string aside = file.string() + ".unreadable-" + stamp;
        if (attempt > 0) {
            aside += "-" + std::to_string(attempt);
        }
        if (place(aside)) {
            return aside;
        }
        // Only a name already taken is worth another try, so `place` must leave errno as its
        // failing call set it.
        if (errno != EEXIST) {
            break;
        }
    }
    return std::nullopt;
}

// Worded to fit the sentence that keepCopyOfMismatch() logs: "is a string, not a list of strings".
const char* typeName(const DefaultsValue& value) {
    if (std::holds_alternative<std::string>(value)) {
        return "a string";
    }
    if (std::holds_alternative<std::vector<std::string>>(value)) {
        return "a list of strings";
    }
    return "of another shape";
}

}  // namespace

FileDefaultsStore::FileDefaultsStore(std::filesystem::path file, Log& log)
    : file_(std::move(file)), log_(log) {
    // Saves a killed process left unfinished: their text is old history.
    removeLeftoverTemporaries(file_);
    load();
}

FileDefaultsStore::ReadAhead::ReadAhead(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    // The status is taken before the content is read, so a change made during the reading shows up
    // as a difference when the constructor compares. A failure is neither logged nor acted on
    // here: values_ stays empty, and load() later meets the same file and deals with it.
    int error = 0;
    const auto content =
        fd_ >= 0 && ::fstat(fd_, &status_) == 0 ? JsonBuffer::mapFile(fd_, error) : std::nullopt;
    if (content) {
        values_ = std::move(decodeJson(*content).values);
    }
}

// The source gives up its descriptor (-1), so that only one of the two destructors closes it.
FileDefaultsStore::ReadAhead::ReadAhead(ReadAhead&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      values_(std::move(other.values_)) {}

FileDefaultsStore::ReadAhead::~ReadAhead() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileDefaultsStore::FileDefaultsStore(std::filesystem::path file, Log& log, ReadAhead readAhead)
    : file_(std::move(file)), log_(log) {
    removeLeftoverTemporaries(file_);
    // The same file, unchanged: not replaced (another inode), not written in place.
    struct stat now;
    const auto& read = readAhead.status_;
    const bool unchanged =
        readAhead.values_ && ::stat(file_.c_str(), &now) == 0 && now.st_dev == read.st_dev &&
        now.st_ino == read.st_ino && now.st_size == read.st_size &&
        now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
    if (unchanged) {
        // The descriptor changes owner: with -1 left behind, readAhead's destructor does not close
        // the file that heldFd_ now refers to.
        adopt(std::exchange(readAhead.fd_, -1), std::move(*readAhead.values_));
    } else {
        load();
    }
}

FileDefaultsStore::~FileDefaultsStore() {
    if (heldFd_ >= 0) {
        ::close(heldFd_);
    }
}

// None where configHome() finds no folder; forUser() then falls back to a store in memory.
std::optional<std::filesystem::path> FileDefaultsStore::userFile() {
    const auto config = configHome();
    return config ? std::optional(*config / "tavelo" / "defaults.json") : std::nullopt;
}

std::unique_ptr<DefaultsStore> FileDefaultsStore::forUser(Log& log) {
    return forUser(log, std::nullopt);
}

std::unique_ptr<DefaultsStore> FileDefaultsStore::forUser(Log& log,
                                                          std::optional<ReadAhead> readAhead) {
    if (const auto file = userFile()) {
        return readAhead ? std::make_unique<FileDefaultsStore>(*file, log, std::move(*readAhead))
                         : std::make_unique<FileDefaultsStore>(*file, log);
    }
    log.write("There is no home folder: the history is kept until Tavelo quits, not saved");
    return std::make_unique<MemoryDefaultsStore>();
}

// The first half of a start in two steps: the result goes to forUser(), which uses it only if the
// file is still the same. It needs no log, so it can run before there is one.
std::optional<FileDefaultsStore::ReadAhead> FileDefaultsStore::readAheadForUser() {
    const auto file = userFile();
    return file ? std::optional<ReadAhead>(std::in_place, *file) : std::nullopt;
}

void FileDefaultsStore::load() {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file, or no folder for it, is an ordinary first start: the store begins empty without
        // a word in the log. Other errors mean that something is there which a save must not
        // overwrite.
        if (errno != ENOENT && errno != ENOTDIR) {
            moveAside(std::string("it cannot be opened: ") + std::strerror(errno));
        }
        return;
    }
    int error = 0;
    const auto content = JsonBuffer::mapFile(fd, error);
    if (!content) {
        ::close(fd);
        moveAside(std::string("it cannot be read: ") + std::strerror(error));
        return;
    }
    auto decoded = decodeJson(*content);
    if (!decoded.values) {
        ::close(fd);
        moveAside(decoded.problem);
        return;
    }
    // From here the store owns fd, which stays open; the failing paths above close it themselves.
    adopt(fd, std::move(*decoded.values));
}

// Takes over fd and the values decoded from it, which must belong together: each list noted in
// loadedLists_ may later be dropped from memory on the strength of being in that file. Called only
// while constructing, when no other descriptor is held.
void FileDefaultsStore::adopt(int fd, DefaultsValues values) {
    heldFd_ = fd;
    values_ = std::move(values);
    for (const auto& [key, value] : values_) {
        if (std::holds_alternative<std::vector<std::string>>(value)) {
            loadedLists_.insert(key);
        }
    }
}

bool FileDefaultsStore::moveAside(const std::string& reason) {
    // A rename needs no right to read the file (one left by another user, say), and with
    // RENAME_NOREPLACE never replaces a copy set aside before.
    const auto aside = placeAside(file_, [&](const std::string& path) {
        return ::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    });
    if (aside) {
        log_.write("The defaults file " + file_.string() + " could not be read (" + reason +
                   "); it was moved to " + *aside + " and the history starts empty");
        return true;
    }
    log_.write("The defaults file " + file_.string() + " could not be read (" + reason +
               ") nor moved aside: " + std::strerror(errno) +
               "; it is left in place and nothing will be saved over it");
    // From now on writeFile() refuses at once, so changes live in values_ until the program ends.
    keepUnreadableFile_ = true;
    return false;
}

// Called when a key is read as one type and the file holds another, for instance a list under a
// key read by string(). The next save may replace that value, so the file is copied first. It
// happens once per file content: mismatchKept_ silences further mismatches until a save succeeds.
void FileDefaultsStore::keepCopyOfMismatch(std::string_view key, const char* actual,
                                           const char* expected) const {
    if (mismatchKept_) {
        return;
    }
    mismatchKept_ = true;
    int error = 0;
    // Copied from the held descriptor, not from the path, where another file may stand by now.
    const auto content = heldFd_ >= 0 ? JsonBuffer::mapFile(heldFd_, error) : std::nullopt;
    const auto aside =
        content ? placeAside(file_,
                             [&](const std::string& path) {
                                 // O_EXCL makes a taken name fail with EEXIST, which sends
                                 // placeAside() on to the next suffix.
                                 const int fd = ::open(
                                     path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                                 if (fd < 0) {
                                     return false;
                                 }
                                 const int written = writeAll(fd, content->text());
                                 const bool synced = ::fsync(fd) == 0;
                                 ::close(fd);
                                 return written == 0 && synced;
                             })
                : std::nullopt;
    const std::string what =
        "\"" + std::string(key) + "\" in " + file_.string() + " is " + actual + ", not " + expected;
    if (aside) {
        log_.write(what + "; a copy of the file was kept as " + *aside +
                   " and the value is replaced at the next save");
    } else {
        log_.write(what + " and no copy of the file could be kept; nothing will be saved over it");
        keepUnreadableFile_ = true;
    }
}

// Decodes the whole file again on each call, the price of not keeping the lists in memory. None if
// no file is held or it cannot be mapped or decoded.
std::optional<DefaultsValues> FileDefaultsStore::readHeld() const {
    if (heldFd_ < 0) {
        return std::nullopt;
    }
    int error = 0;
    const auto content = JsonBuffer::mapFile(heldFd_, error);
    return content ? decodeJson(*content).values : std::nullopt;
}

// The first read of a loaded list moves it out to the caller, and later reads decode it from the
// held file. A list whose save failed is in neither set, so it is copied from values_ and stays
// there.
std::optional<std::vector<std::string>> FileDefaultsStore::stringList(std::string_view key) const {
    if (listsInFile_.contains(key)) {
        auto held = readHeld();
        const auto found = held ? held->find(key) : DefaultsValues::iterator();
        if (!held || found == held->end()) {
            return std::nullopt;
        }
        if (auto* list = std::get_if<std::vector<std::string>>(&found->second)) {
            return std::move(*list);
        }
        return std::nullopt;
    }
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    auto* list = std::get_if<std::vector<std::string>>(&found->second);
    if (list == nullptr) {
        keepCopyOfMismatch(key, typeName(found->second), "a list of strings");
        return std::nullopt;
    }
    // A list as loaded is the file's: hand it over and let the file hold it from now on.
    if (const auto loaded = loadedLists_.find(key); loaded != loadedLists_.end()) {
        loadedLists_.erase(loaded);
        std::optional<std::vector<std::string>> result = std::move(*list);
        // Before the erase, which destroys the key that found->first refers to.
        listsInFile_.insert(found->first);
        values_.erase(found);
        return result;
    }
    // Memory may hold the only current copy here, after a failed save, so this one is not moved
    // out.
    return *list;
}

std::optional<std::string> FileDefaultsStore::string(std::string_view key) const {
    if (listsInFile_.contains(key)) {
        // Being in listsInFile_ already proves the type, so the file need not be decoded to find
        // the mismatch.
        keepCopyOfMismatch(key, "a list of strings", "a string");
        return std::nullopt;
    }
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&found->second)) {
        return *text;
    }
    keepCopyOfMismatch(key, typeName(found->second), "a string");
    return std::nullopt;
}

void FileDefaultsStore::setStringList(std::string_view key, const TextList& value) {
    // Written straight from the caller's list; a copy is kept only if the file could not take it.
    values_.erase(std::string(key));
    // Left in listsInFile_, the key would make writeFile() fetch the old list back into values_,
    // beside the new one passed as changedList.
    listsInFile_.erase(std::string(key));
    loadedLists_.erase(std::string(key));
    if (writeFile(key, &value)) {
        listsInFile_.insert(std::string(key));
    } else {
        values_.insert_or_assign(std::string(key), value.toVector());
    }
}

void FileDefaultsStore::setString(std::string_view key, std::string_view value) {
    listsInFile_.erase(std::string(key));
    loadedLists_.erase(std::string(key));
    // Stored before the write, so a failed save loses nothing: the value goes out with the next
    // one. That is why the result of writeFile() is not looked at.
    values_.insert_or_assign(std::string(key), std::string(value));
    writeFile(key, nullptr);
}

// Saves values_ together with changedList, which is passed separately so that a long list need not
// be copied first; null means that the change is already in values_. On success the lists are in
// the file alone, and the caller itself adds changedKey to listsInFile_.
bool FileDefaultsStore::writeFile(std::string_view changedKey, const TextList* changedList) {
    if (keepUnreadableFile_) {
        return false;
    }
    // The file is written whole: the lists the held file alone holds come back from it.
    if (!listsInFile_.empty()) {
        auto held = readHeld();
        for (const auto& key : listsInFile_) {
            if (auto found = held ? held->find(key) : DefaultsValues::iterator();
                held && found != held->end()) {
                values_.insert_or_assign(key, std::move(found->second));
            }
        }
        listsInFile_.clear();
    }
    int written = -1;
    const auto failure = replaceFile(
        file_, 0600, 0700,
        [&](int fd) {
            std::string buffer;
            buffer.reserve(1 << 16);
            int error = 0;
            encodeJson(values_, changedKey, changedList, [&](std::string_view piece) {
                // The callback cannot stop the encoder, so after the first error the remaining
                // pieces are dropped and that error is the one returned.
                if (error != 0) {
                    return;
                }
                // Pieces gather in a buffer of 65536 bytes to save system calls. With 65000 bytes
                // waiting, a piece of 1000 would make 66000, so the buffer is written out first
                // and the piece starts the next one. A piece as large as the whole buffer goes
                // straight to the file, after the flush, which keeps the order.
                if (buffer.size() + piece.size() > buffer.capacity()) {
                    error = writeAll(fd, buffer);
                    buffer.clear();
                    if (piece.size() >= buffer.capacity()) {
                        error = error != 0 ? error : writeAll(fd, piece);
                        return;
                    }
                }
                buffer.append(piece);
            });
            return error != 0 ? error : writeAll(fd, buffer);
        },
        &written);
    if (failure) {
        reportFailure(failure->action, failure->code);
        return false;  // everything stays in memory, to be written by the next change
    }
    // Only now may the old descriptor go: until the new file is in place, the old one is what
    // readHeld() reads.
    holdWrittenFile(written);
    // The file holds the lists now; memory does not need them.
    for (auto it = values_.begin(); it != values_.end();) {
        if (std::holds_alternative<std::vector<std::string>>(it->second)) {
            // The name is noted before the erase destroys it; erase() returns the next entry, so
            // the loop must not advance as well.
            listsInFile_.insert(it->first);
            it = values_.erase(it);
        } else {
            ++it;
        }
    }
    loadedLists_.clear();
    // The file has new content, so a later mismatch deserves a copy of its own.
    mismatchKept_ = false;
    return true;
}

void FileDefaultsStore::holdWrittenFile(int fd) {
    if (heldFd_ >= 0) {
        ::close(heldFd_);
    }
    heldFd_ = fd;
}

void FileDefaultsStore::reportFailure(const std::string& action, int error) {
    const std::string kind = action + ": " + std::strerror(error);
    // The action and the error text together make a kind: a second save failing on a full disk at
    // the same step is silent, while a refused permission is logged once more.
    if (reportedFailures_.insert(kind).second) {
        log_.write(
            "Cannot " + kind +
            "; the history is kept in memory (further failures of this kind are not logged)");
    }
}

}  // namespace tavelo::platform
