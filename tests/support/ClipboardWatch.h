// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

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

    // What the backend tests do to a clipboard: another program copies a short text, then one
    // past `maxText`, then one whose owner never answers until it goes away. Each must be told
    // once, with what can be read of it already there.
    void expectToldOfTheOtherProgramsCopies(const platform::Clipboard& clipboard,
                                            std::size_t maxText) const {
        ASSERT_EQ(told.size(), 4u);
        EXPECT_EQ(told[0].text, "uno");
        EXPECT_EQ(told[0].textSize, 3u);
        EXPECT_FALSE(told[1].text) << "past the limit";
        EXPECT_GT(told[1].textSize.value_or(0), maxText) << "its size known when told";
        for (const std::size_t i : {2, 3}) {
            EXPECT_FALSE(told[i].text || told[i].textSize) << i;
        }
        for (std::size_t i = 1; i < told.size(); ++i) {
            EXPECT_GT(told[i].changeCount, told[i - 1].changeCount);
        }
        EXPECT_EQ(told.back().changeCount, clipboard.changeCount());
    }

    bool watching = false;
    std::vector<Told> told;
};

}  // namespace tavelo::test
