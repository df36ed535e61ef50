// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Log.h"

namespace tavelo::platform {

// Writes each line to syslog (the journal, where one runs) and to standard error.
class SystemLog : public Log {
public:
    SystemLog();
    ~SystemLog() override;
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    void write(std::string_view line) override;
};

}  // namespace tavelo::platform
