#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/DefaultsStore.h"
#include "platform/Log.h"
#include "platform/file/JsonValues.h"

namespace tavelo::platform {

// The defaults as one JSON file, private to the user (mode 0600). Every write replaces the file
// atomically: a new file beside it is written, flushed to disk and renamed over the old one, so a
// crash leaves either the old or the new content. A file that cannot be parsed is moved aside,
// never overwritten, and the store starts empty. Failed writes keep the values in memory and log
// one line per kind of failure.
//
// Lists (the history, up to 50 MB) are not kept in memory once the file holds them: a list is
// read back from the file when it is asked for, or when another value changes and the file is
// written anew.
class FileDefaultsStore : public DefaultsStore {
public:
    FileDefaultsStore(std::filesystem::path file, Log& log);

    // $XDG_CONFIG_HOME/tavelo/defaults.json, or ~/.config/tavelo/defaults.json.
    static std::filesystem::path userFile();

    std::optional<std::vector<std::string>> stringList(std::string_view key) const override;
    std::optional<std::string> string(std::string_view key) const override;
    void setStringList(std::string_view key, const std::vector<std::string>& value) override;
    void setString(std::string_view key, std::string_view value) override;

private:
    std::optional<DefaultsValues> readFile() const;
    void load();
    void moveAside(const std::string& reason);
    // Writes every value, with `changedList` under `changedKey` when given; false on failure.
    bool writeFile(std::string_view changedKey, const std::vector<std::string>* changedList);
    void forgetListsTheFileHolds() const;
    void reportFailure(const std::string& action, int error);

    std::filesystem::path file_;
    Log& log_;
    mutable DefaultsValues values_;
    mutable std::set<std::string, std::less<>> listsOnDisk_;  // held by the file alone
    mutable std::set<std::string, std::less<>> loadedLists_;  // in memory, as the file holds them
    std::set<std::string> reportedFailures_;
    bool keepUnreadableFile_ = false;
};

}  // namespace tavelo::platform
