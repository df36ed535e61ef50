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
    // True when this process is now the session's instance, false when another holds the
    // session. Needs no main loop: a later start hands its request over before anything else of
    // the program starts.
    virtual bool claim() = 0;
    // Takes requests from now on, on the main loop: each reaches `onRequest`. A later start that
    // asks before waits a moment for it.
    virtual void serve(std::function<void(const Request&)> onRequest) = 0;
    // Hands `request` to the running instance; false when it does not answer.
    virtual bool send(const Request& request) = 0;
};

}  // namespace tavelo::platform
