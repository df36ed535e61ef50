// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "support/HeadlessCompositor.h"

namespace tavelo::test {

// KWin, headless, as this user from a copy of its binary (the installed one carries a file
// capability a container may refuse), on the session's bus, where it starts the desktop portal.
class KWinCompositor : public HeadlessCompositor {
public:
    // `keySenders` are granted its fake input by desktop entries, as an installed program is;
    // `inputMethod`: the desktop entry of the input method it starts (what its Virtual Keyboard
    // settings choose), if any.
    KWinCompositor(WaylandSession& session, SessionPlace& place,
                   std::vector<std::string> keySenders, std::string inputMethod);

    void start(const Answers& answers) override;
    void stop() override;
    bool focused(const std::string& appId) override;
    // Through its fake input or, with libei in the build, its input emulation on the bus.
    bool sendsKeys() const override;

private:
    // The desktop file name of the active window, as a script of KWin's own tells.
    std::string activeWindow();

    std::vector<std::string> keySenders_;
    std::string inputMethod_;
    int scripts_ = 0;
};

}  // namespace tavelo::test
