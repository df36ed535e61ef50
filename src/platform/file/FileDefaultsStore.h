// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/DefaultsStore.h"
#include "platform/Log.h"
#include "platform/file/DefaultsValues.h"

namespace tavelo::platform {

// The defaults as one JSON file, private to the user (mode 0600). Every write replaces the file
// atomically (common/AtomicFile.h), so a crash leaves either the old or the new content; a file
// that is a symbolic link is written at its target.
//
// Nothing is ever lost silently. A file that cannot be read or parsed is moved aside (or, when
// it cannot be moved, never written over) with one log line, and the store starts empty. A value
// asked for as a type it does not have (a history that is not a list of strings) makes a copy of
// the file beside it, with one log line, before anything is written over it. Members the program
// does not know are written back unchanged. Failed writes keep the values in memory and log one
// line per kind of failure.
//
// Lists (the history, up to hundreds of megabytes) are not kept in memory once the file holds
// them: they are read back when asked for, or when another value changes and the file is written
// anew, from the file as this store last read or wrote it, whose descriptor it keeps open, so a
// file deleted or replaced meanwhile loses nothing.
class FileDefaultsStore : public DefaultsStore {
public:
    // A file read ahead, on any thread, before the process knows that it will keep its defaults:
    // a full history of large entries takes as long to read as the rest of a start. Reading
    // changes nothing; a store made with it takes its values only while the file is still the
    // one read, else reads it again.
    class ReadAhead {
    public:
        explicit ReadAhead(const std::filesystem::path& file);
        ~ReadAhead();
        ReadAhead(ReadAhead&& other) noexcept;
        ReadAhead(const ReadAhead&) = delete;
        ReadAhead& operator=(const ReadAhead&) = delete;
        ReadAhead& operator=(ReadAhead&&) = delete;

    private:
        friend class FileDefaultsStore;
        int fd_ = -1;
        struct stat status_ = {};
        std::optional<DefaultsValues> values_;  // none where it could not be read as it is
    };

    FileDefaultsStore(std::filesystem::path file, Log& log);
    FileDefaultsStore(std::filesystem::path file, Log& log, ReadAhead readAhead);
    ~FileDefaultsStore() override;
    FileDefaultsStore(const FileDefaultsStore&) = delete;
    FileDefaultsStore& operator=(const FileDefaultsStore&) = delete;

    // $XDG_CONFIG_HOME/tavelo/defaults.json, or ~/.config/tavelo/defaults.json; none without a
    // home folder.
    static std::optional<std::filesystem::path> userFile();
    // The user's saved defaults; in memory only, with a log line, where there is no home folder.
    static std::unique_ptr<DefaultsStore> forUser(Log& log);
    static std::unique_ptr<DefaultsStore> forUser(Log& log, std::optional<ReadAhead> readAhead);
    // The user's file read ahead; none without a home folder.
    static std::optional<ReadAhead> readAheadForUser();

    std::optional<std::vector<std::string>> stringList(std::string_view key) const override;
    std::optional<std::string> string(std::string_view key) const override;
    void setStringList(std::string_view key, const TextList& value) override;
    void setString(std::string_view key, std::string_view value) override;

private:
    void load();
    // Takes the values and the descriptor of a file read before.
    void adopt(int fd, DefaultsValues values);
    // The values of the file this store holds open; none when it holds none or it cannot be read.
    std::optional<DefaultsValues> readHeld() const;
    // Moves the file aside (a parse failure, a file that cannot be read): false when it stays.
    bool moveAside(const std::string& reason);
    // Keeps a copy of the held file beside it, once, before a value of it is written over.
    void keepCopyOfMismatch(std::string_view key, const char* actual, const char* expected) const;
    // Writes every value, with `changedList` under `changedKey` when given; false on failure.
    bool writeFile(std::string_view changedKey, const TextList* changedList);
    void holdWrittenFile(int fd);
    void reportFailure(const std::string& action, int error);

    std::filesystem::path file_;
    Log& log_;
    mutable DefaultsValues values_;  // all but the lists the held file alone holds
    mutable std::set<std::string, std::less<>> listsInFile_;  // held by the file alone
    mutable std::set<std::string, std::less<>> loadedLists_;  // in memory, as the file holds them
    mutable bool mismatchKept_ = false;
    int heldFd_ = -1;  // the file as last read or written
    std::set<std::string> reportedFailures_;
    mutable bool keepUnreadableFile_ = false;
};

}  // namespace tavelo::platform
