#pragma once

#include <functional>
#include <string>

namespace tavelo::platform {

// One Tavelo per user session. The first process claims the session; a later start hands its
// request to the running one (a shortcut of the desktop runs `tavelo` to toggle the panel).
class InstanceChannel {
public:
    struct Request {
        // Lets the running instance's window take the focus where the compositor asks for a
        // proof of the user's action; empty where there is none.
        std::string activationToken;
    };

    virtual ~InstanceChannel() = default;
    // True when this process is now the session's instance: requests then reach `onRequest`
    // on the main loop. False when another instance holds the session.
    virtual bool claim(std::function<void(const Request&)> onRequest) = 0;
    // Hands `request` to the running instance; false when it does not answer.
    virtual bool send(const Request& request) = 0;
};

}  // namespace tavelo::platform
