// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "platform/Clipboard.h"
#include "support/PasswordTools.h"

namespace tavelo::test {

// Turns the event loop until the condition holds or the time is up.
using Pump = std::function<void(const std::function<bool()>& condition, std::chrono::milliseconds)>;

// Each password tool, started each way, `rounds` times in a row, after an ordinary copy through
// the same helper started the same way: the ordinary copy is read, the tool's is seen and counts
// as concealed, its text never read. Whether the helper's parent is still there when a copy is
// looked at is a race, hence the rounds.
void expectPasswordToolCopiesConcealed(platform::Clipboard& clipboard, PasswordTools& tools,
                                       const std::map<std::string, std::string>& environment,
                                       const Pump& pump, int rounds);

// An ordinary copy of `text` through the tools' helper, started as `launch` says: read. Returns
// its copier.
std::unique_ptr<Process> expectOrdinaryCopyRead(
    platform::Clipboard& clipboard, PasswordTools& tools, const std::string& text,
    PasswordTools::Launch launch, const std::map<std::string, std::string>& environment,
    const Pump& pump);

// Waits for `copier`'s copy and checks that it counts as concealed; then stops the copier.
void expectConcealedCopy(platform::Clipboard& clipboard, std::unique_ptr<Process> copier,
                         const Pump& pump);

// Each tool copies its password after an ordinary copy, as a shell job, and the event loop runs
// only once `reader` (another client) reads the password and `helperForked()` holds: the losing
// order of a race, forced.
void expectConcealedWhenLookedAtLate(platform::Clipboard& clipboard, PasswordTools& tools,
                                     const std::map<std::string, std::string>& environment,
                                     const Pump& pump, const std::vector<std::string>& reader,
                                     const std::function<bool()>& helperForked);

}  // namespace tavelo::test
