#include "platform/posix/UnixInstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/xdg/XdgPaths.h"

namespace tavelo::platform {
namespace {

constexpr std::string_view kToggle = "toggle";
constexpr std::string_view kAnswer = "ok\n";
constexpr std::size_t kMaxRequestBytes = 512;

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Whether the folder is a real folder (not a link) of this user's that nobody else may enter.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat status = {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

std::string encodeRequest(const InstanceChannel::Request& request) {
    std::string line(kToggle);
    if (!request.activationToken.empty()) {
        line += ' ';
        line += request.activationToken;
    }
    return line + '\n';
}

std::optional<InstanceChannel::Request> decodeRequest(std::string_view line) {
    if (!line.starts_with(kToggle)) {
        return std::nullopt;
    }
    line.remove_prefix(kToggle.size());
    InstanceChannel::Request request;
    if (line.empty()) {
        return request;
    }
    if (line.front() != ' ' || line.size() == 1) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    // A token is printable ASCII without spaces; anything else is no request of ours.
    for (const char c : line) {
        if (c <= ' ' || c > '~') {
            return std::nullopt;
        }
    }
    request.activationToken = std::string(line);
    return request;
}

// Its notifier and timer may be the very senders whose signal is being handled when the client
// goes: they are deleted once the event loop is back, or at once when the channel itself goes.
struct UnixInstanceChannel::Client {
    int fd = -1;
    std::string received;
    QSocketNotifier* notifier = nullptr;
    QTimer* timeLimit = nullptr;

    void close(bool deleteNow) {
        notifier->setEnabled(false);
        for (QObject* object :
             {static_cast<QObject*>(notifier), static_cast<QObject*>(timeLimit)}) {
            object->disconnect();
            deleteNow ? delete object : object->deleteLater();
        }
        ::close(fd);
    }
};

UnixInstanceChannel::Folders UnixInstanceChannel::sessionFolders() {
    return {runtimeDirectory(), "/tmp"};
}

UnixInstanceChannel::UnixInstanceChannel(Log& log, Folders folders)
    : log_(log), folders_(std::move(folders)) {}

UnixInstanceChannel::~UnixInstanceChannel() {
    for (auto& client : clients_) {
        client->close(true);
    }
    notifier_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

std::optional<std::filesystem::path> UnixInstanceChannel::privateFolder() {
    if (folders_.runtime) {
        return folders_.runtime;
    }
    // A shared folder: the one made there must be ours and closed to others, or another user
    // could hold the lock, read the requests, or plant links.
    const auto folder = folders_.shared / ("tavelo-" + std::to_string(::getuid()));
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

bool UnixInstanceChannel::claim(std::function<void(const Request&)> onRequest) {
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
    listen(*folder_ / "tavelo.socket");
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
    if (request) {
        // The client may be gone already: a failed answer is no concern of ours.
        sendAll(client.fd, kAnswer);
    }
    drop(client);
    if (request && onRequest_) {
        onRequest_(*request);
    }
}

void UnixInstanceChannel::drop(Client& client) {
    client.close(false);
    clients_.remove_if([&](const std::unique_ptr<Client>& c) { return c.get() == &client; });
}

bool UnixInstanceChannel::send(const Request& request) {
    const auto folder = folder_ ? folder_ : privateFolder();
    const auto address = folder ? socketAddress(*folder / "tavelo.socket") : std::nullopt;
    if (!address) {
        return false;
    }
    // The running instance may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            bool answered = false;
            if (sendAll(fd, encodeRequest(request))) {
                pollfd reply{fd, POLLIN, 0};
                char answer[sizeof "ok\n"] = {};
                answered = ::poll(&reply, 1, 1000) == 1 &&
                           ::recv(fd, answer, sizeof answer - 1, 0) > 0 && answer == kAnswer;
            }
            ::close(fd);
            return answered;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace tavelo::platform
