// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/UnixInstanceChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tavelo::platform {
namespace {

constexpr std::size_t kMaxRequestBytes = 512;

}  // namespace

// Its notifiers and timer may be the very senders whose signal is being handled when the client
// goes: they are deleted once the event loop is back, or at once when the channel itself goes.
struct UnixInstanceChannel::Client {
    int fd = -1;
    std::string received;
    std::optional<EncodedAnswer> answer;  // what is left of it, once asked
    bool quitting = false;                // its connection stays open until the session is let go
    QSocketNotifier* notifier = nullptr;
    QSocketNotifier* writable = nullptr;  // made when an answer must wait for the client to read
    QTimer* timeLimit = nullptr;

    void close(bool deleteNow) {
        notifier->setEnabled(false);
        if (writable != nullptr) {
            writable->setEnabled(false);
        }
        for (QObject* object : {static_cast<QObject*>(notifier), static_cast<QObject*>(writable),
                                static_cast<QObject*>(timeLimit)}) {
            if (object != nullptr) {
                object->disconnect();
                deleteNow ? delete object : object->deleteLater();
            }
        }
        ::close(fd);
    }
};

UnixInstanceChannel::UnixInstanceChannel(Log& log, InstanceFolders folders)
    : log_(log), folders_(std::move(folders)) {}

UnixInstanceChannel::~UnixInstanceChannel() {
    // The session is let go first: a client that asked this instance to quit learns it is over
    // when its connection closes, and a start right after that must find the lock free.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
    notifier_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    for (auto& client : clients_) {
        client->close(true);
    }
    for (const int fd : leaving_) {
        ::close(fd);
    }
}

std::optional<std::filesystem::path> UnixInstanceChannel::privateFolder() {
    if (folders_.runtime) {
        return folders_.runtime;
    }
    // A shared folder: the one made there must be ours and closed to others, or another user
    // could hold the lock, read the requests, or plant links.
    const auto folder = sharedInstanceFolder(folders_);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        log_.write("Cannot create " + folder.string() + ": " + std::strerror(errno) +
                   "; running without the one-instance check");
        return std::nullopt;
    }
    if (!isPrivateFolder(folder)) {
        log_.write(folder.string() +
                   " is not a private folder of this user's; running without the one-instance "
                   "check");
        return std::nullopt;
    }
    return folder;
}

bool UnixInstanceChannel::claim(std::function<Answer(const Request&)> onRequest) {
    onRequest_ = std::move(onRequest);
    folder_ = privateFolder();
    if (!folder_) {
        return true;
    }
    const auto lockPath = *folder_ / "tavelo.lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        log_.write("Cannot open " + lockPath.string() + ": " + std::strerror(errno) +
                   "; running without the one-instance check");
        return true;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    listen(*folder_ / kSocketName);
    return true;
}

void UnixInstanceChannel::listen(const std::filesystem::path& socketPath) {
    const auto address = socketAddress(socketPath);
    // Holding the lock, any socket file left there is a dead instance's.
    ::unlink(socketPath.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Created closed to others, whatever the umask.
    const mode_t previousMask = ::umask(0077);
    const bool bound =
        address && listenFd_ >= 0 &&
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(listenFd_, 8) != 0) {
        log_.write("Cannot listen on " + socketPath.string() + ": " + std::strerror(errno));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptClients(); });
}

void UnixInstanceChannel::acceptClients() {
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        // Too many open at once: the oldest goes, so idle connections cannot lock others out.
        if (clients_.size() >= kMaxClients) {
            drop(*clients_.front());
        }
        auto client = std::make_unique<Client>();
        Client* raw = client.get();
        client->fd = fd;
        client->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier, &QSocketNotifier::activated,
                         [this, raw] { readFrom(*raw); });
        client->timeLimit = new QTimer;
        client->timeLimit->setSingleShot(true);
        QObject::connect(client->timeLimit, &QTimer::timeout, [this, raw] { drop(*raw); });
        client->timeLimit->start(kClientTimeLimit);
        clients_.push_back(std::move(client));
    }
}

void UnixInstanceChannel::readFrom(Client& client) {
    char buffer[256];
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (got <= 0) {
        drop(client);
        return;
    }
    client.received.append(buffer, static_cast<std::size_t>(got));
    const auto end = client.received.find('\n');
    if (end == std::string::npos) {
        if (client.received.size() > kMaxRequestBytes) {
            drop(client);
        }
        return;
    }
    const auto request = decodeRequest(std::string_view(client.received).substr(0, end));
    if (!request) {
        drop(client);
        return;
    }
    const Answer answer = onRequest_ ? onRequest_(*request) : Answer{};
    client.notifier->setEnabled(false);  // it has asked; now it is answered
    client.answer.emplace(answer);
    client.quitting = request->command == Request::Command::Quit && answer.done;
    writeTo(client);
}

void UnixInstanceChannel::writeTo(Client& client) {
    // Sent on from where the socket stopped taking it: a history's answer is tens of megabytes,
    // which goes out from the history's own texts.
    for (auto unsent = client.answer->unsent(); !unsent.empty(); unsent = client.answer->unsent()) {
        const ssize_t sent =
            ::send(client.fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A long answer (the history) goes out as the client reads it; one that stops
            // reading is dropped after the time limit, and others are served meanwhile.
            if (client.writable == nullptr) {
                Client* raw = &client;
                client.writable = new QSocketNotifier(client.fd, QSocketNotifier::Write);
                QObject::connect(client.writable, &QSocketNotifier::activated,
                                 [this, raw] { writeTo(*raw); });
            }
            client.timeLimit->start(kClientTimeLimit);
            return;
        }
        if (sent <= 0) {
            break;  // the client is gone: no concern of ours
        }
        client.answer->sent(static_cast<std::size_t>(sent));
    }
    if (client.quitting && client.answer->unsent().empty()) {
        // Kept open until the session is let go (the destructor), which the client waits for.
        leaving_.push_back(::fcntl(client.fd, F_DUPFD_CLOEXEC, 0));
    }
    drop(client);
}

void UnixInstanceChannel::drop(Client& client) {
    client.close(false);
    clients_.remove_if([&](const std::unique_ptr<Client>& c) { return c.get() == &client; });
}

std::optional<InstanceChannel::Answer> UnixInstanceChannel::send(const Request& request) {
    const auto folder = folder_ ? folder_ : privateFolder();
    if (!folder) {
        return std::nullopt;
    }
    // The running instance may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 40; ++attempt) {
        auto reply = handOver(*folder / kSocketName, request);
        switch (reply.handover) {
            case Handover::Answered:
                return std::move(reply.answer);
            case Handover::NoAnswer:
                return std::nullopt;
            case Handover::NobodyListens:
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
        }
    }
    return std::nullopt;
}

}  // namespace tavelo::platform
