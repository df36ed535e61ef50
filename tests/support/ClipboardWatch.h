#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clipboard.h"

namespace tavelo::test {

// What a clipboard showed each time it told its watcher of a change.
class ClipboardWatch {
public:
    struct Told {
        std::int64_t changeCount;
        std::optional<std::string> text;
        std::optional<std::size_t> textSize;
    };

    explicit ClipboardWatch(platform::Clipboard& clipboard) {
        watching = clipboard.watchChanges([this, &clipboard] {
            told.push_back(
                {clipboard.changeCount(), clipboard.plainText(), clipboard.plainTextSize()});
        });
    }

    bool watching = false;
    std::vector<Told> told;
};

}  // namespace tavelo::test
