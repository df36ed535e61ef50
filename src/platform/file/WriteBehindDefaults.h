// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "platform/DefaultsStore.h"

namespace tavelo::platform {

// A defaults store whose writes reach the file on a thread of their own: a write returns at once
// and the value is read back from here until the file has it, so the event loop never waits for
// the disk (a history of 50 texts of a megabyte each takes a tenth of a second to write and sync,
// and a burst of copies asks for one write each). Of the writes that come while one is under
// way, only the newest of each key is written next. What is still to be written when the store
// goes is written before it is gone. The file store is used by one thread at a time; strings,
// small, are kept here once read, and those named at the start are read then, so that reading
// one (the panel's place, at each showing) never waits for a write under way.
class WriteBehindDefaults : public DefaultsStore {
public:
    WriteBehindDefaults(std::unique_ptr<DefaultsStore> file,
                        const std::vector<std::string_view>& stringsReadAhead);
    ~WriteBehindDefaults() override;
    WriteBehindDefaults(const WriteBehindDefaults&) = delete;
    WriteBehindDefaults& operator=(const WriteBehindDefaults&) = delete;

    std::optional<std::vector<std::string>> stringList(std::string_view key) const override;
    std::optional<std::string> string(std::string_view key) const override;
    void setStringList(std::string_view key, const TextList& value) override;
    void setString(std::string_view key, std::string_view value) override;

private:
    using Value = std::variant<TextList, std::string>;
    struct Written {
        std::optional<Value> value;  // none: the file has no value for the key
        bool pending;                // not in the file yet
    };

    void put(std::string_view key, Value value);
    void writeWhilePending();

    const std::unique_ptr<DefaultsStore> file_;
    mutable std::mutex fileInUse_;
    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable pending_;
    mutable std::map<std::string, Written, std::less<>> written_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace tavelo::platform
