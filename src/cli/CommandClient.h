// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/CommandLine.h"

namespace tavelo {

// Carries out a command line's request (--quit, --list…): by the running Tavelo, through the
// one-instance channel; where none runs, here, on the saved history and login entry, where that
// makes sense. Writes what the command answers and returns the exit status.
int runCommand(const CommandLine& line, std::size_t maxEntryBytes, std::int64_t maxItems);

}  // namespace tavelo
