// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/SystemLog.h"

#include <syslog.h>

#include <cstdio>
#include <string>

namespace tavelo::platform {

SystemLog::SystemLog() {
    openlog("tavelo", LOG_PID, LOG_USER);
}

SystemLog::~SystemLog() {
    closelog();
}

void SystemLog::write(std::string_view line) {
    const std::string text(line);
    // The line is an argument, never the format: a '%' in it stays a '%'.
    syslog(LOG_NOTICE, "%s", text.c_str());
    std::fprintf(stderr, "tavelo: %s\n", text.c_str());
}

}  // namespace tavelo::platform
