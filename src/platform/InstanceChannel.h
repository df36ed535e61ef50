// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/TextList.h"

namespace tavelo::platform {

// One Tavelo per user session. The first process claims the session; a later start hands its
// request to the running one (a shortcut of the desktop runs `tavelo` to toggle the panel, a
// script `tavelo --list`).
class InstanceChannel {
public:
    struct Request {
        enum class Command { TogglePanel, Quit, ClearHistory, LoginOn, LoginOff, List, CopyEntry };
        // TogglePanel: lets the running instance's window take the focus where the compositor
        // asks for a proof of the user's action; empty where there is none.
        std::string activationToken;
        Command command = Command::TogglePanel;
        // CopyEntry: the entry's number in the history, 1 for the newest.
        std::int64_t entry = 0;
    };
    // Whether the instance did what was asked; `body` holds why a request was not done, in
    // words for the user, or, once received, what a List answered (encodeEntries). A List's
    // answer gives the history's `entries` instead, which go out as they are, never copied.
    struct Answer {
        bool done = true;
        std::string body;
        TextList entries{};
    };

    virtual ~InstanceChannel() = default;
    // True when this process is now the session's instance: requests then reach `onRequest`
    // on the main loop, and what it returns goes back to the sender. False when another
    // instance holds the session.
    virtual bool claim(std::function<Answer(const Request&)> onRequest) = 0;
    // The running instance's answer to `request`; none when it does not answer.
    virtual std::optional<Answer> send(const Request& request) = 0;
};

}  // namespace tavelo::platform
