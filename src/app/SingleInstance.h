#pragma once

#include <QSocketNotifier>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Log.h"

namespace tavelo {

// One Tavelo per user session. The first process holds a lock file for as long as it lives (the
// system drops the lock when it dies, so a crash never leaves it stuck) and listens on a Unix
// socket beside it; a later start asks the running one, through that socket, to toggle its panel.
class SingleInstance {
public:
    // The running instance's request handler, or none when this process is not the first: then
    // it has already asked the first to toggle its panel.
    static std::unique_ptr<SingleInstance> claim(std::function<void()> onToggleRequest,
                                                 platform::Log& log);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(int lockFd, std::function<void()> onToggleRequest);
    void listen(const std::filesystem::path& socketPath, platform::Log& log);
    void answer();

    int lockFd_;
    int listenFd_ = -1;
    std::function<void()> onToggleRequest_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavelo
