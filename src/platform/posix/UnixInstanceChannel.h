// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/InstanceChannel.h"
#include "platform/Log.h"
#include "platform/posix/InstanceRequest.h"

namespace tavelo::platform {

// The session's instance holds a lock file for as long as it lives (the kernel drops the lock
// when the process dies, so a crash never leaves it stuck) and listens on a Unix socket beside
// it. Both live in the user's runtime folder; without one, in a folder of /tmp that must be the
// user's own and private, else the program runs without them.
//
// A request is one short line ("toggle" with an optional activation token, "list", "quit"…),
// answered once it is done. The server never waits on a client to ask: each connection is read
// as its bytes arrive and dropped when it is idle for too long or when too many are open.
class UnixInstanceChannel : public InstanceChannel {
public:
    UnixInstanceChannel(Log& log, InstanceFolders folders);
    ~UnixInstanceChannel() override;
    UnixInstanceChannel(const UnixInstanceChannel&) = delete;
    UnixInstanceChannel& operator=(const UnixInstanceChannel&) = delete;

    bool claim(std::function<Answer(const Request&)> onRequest) override;
    std::optional<Answer> send(const Request& request) override;

    static constexpr std::size_t kMaxClients = 8;
    static constexpr std::chrono::milliseconds kClientTimeLimit{1000};

private:
    struct Client;

    std::optional<std::filesystem::path> privateFolder();
    void listen(const std::filesystem::path& socketPath);
    void acceptClients();
    void readFrom(Client& client);
    void writeTo(Client& client);
    void drop(Client& client);

    Log& log_;
    InstanceFolders folders_;
    std::optional<std::filesystem::path> folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::function<Answer(const Request&)> onRequest_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::list<std::unique_ptr<Client>> clients_;
    std::vector<int> leaving_;  // clients that asked this instance to quit
};

}  // namespace tavelo::platform
