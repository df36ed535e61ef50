// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/NullServices.h"

namespace tavelo::platform {

// The defaults in memory, counting the writes.
class FakeDefaultsStore : public MemoryDefaultsStore {
public:
    void setStringList(std::string_view key, const TextList& value) override {
        ++writes;
        MemoryDefaultsStore::setStringList(key, value);
    }
    void setString(std::string_view key, std::string_view value) override {
        ++writes;
        MemoryDefaultsStore::setString(key, value);
    }

    // Counts setter calls, even those that store an equal value.
    int writes = 0;
};

}  // namespace tavelo::platform
