// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/Log.h"

namespace tavelo::platform {

class FakeLog : public Log {
public:
    void write(std::string_view line) override { lines.emplace_back(line); }
    // Every line, each ended by a line break.
    std::string text() const {
        std::string all;
        for (const auto& line : lines) {
            all += line + "\n";
        }
        return all;
    }
    std::vector<std::string> lines;
};

}  // namespace tavelo::platform
