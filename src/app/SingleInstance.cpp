/*
 * Keeps one instance per user session by means of a file lock, and lets a later start ask the
 * running one to toggle over a Unix socket. The lock alone decides who is first; the socket only
 * carries the request. claim either takes the lock and listens, or sends the request and returns
 * null. Requests are answered from the Qt event loop through a socket notifier, so the callback
 * runs there.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/xdg/XdgPaths.h"

namespace tavelo {
namespace {

constexpr char kToggleRequest[] = "toggle\n";
constexpr char kAnswer[] = "ok\n";

std::filesystem::path sessionFolder() {
    if (auto runtime = platform::runtimeDirectory()) {
        return *runtime;
    }
    return std::filesystem::temp_directory_path() / ("tavelo-" + std::to_string(::getuid()));
}

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating zero must fit too, so a path exactly as long as the field is refused.
    if (text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// True means the whole request was written, not that the answer arrived.
bool askRunningInstanceToToggle(const std::filesystem::path& socketPath) {
    const auto address = socketAddress(socketPath);
    if (!address) {
        return false;
    }
    // The first instance may still be starting: give it a moment to listen.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // A fresh socket for each attempt, as one whose connect failed is not reused. Forty
        // attempts with 50 ms pauses give the first instance about two seconds.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            const bool sent = ::write(fd, kToggleRequest, sizeof kToggleRequest - 1) ==
                              static_cast<ssize_t>(sizeof kToggleRequest - 1);
            // Waits up to a second for the answer or a hang-up before closing; the outcome is not
            // looked at.
            pollfd reply{fd, POLLIN, 0};
            ::poll(&reply, 1, 1000);
            ::close(fd);
            return sent;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(std::function<void()> onToggleRequest,
                                                      platform::Log& log) {
    const auto folder = sessionFolder();
    // Outside the runtime folder (private by definition), a folder of the user's own.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        log.write("Cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    const auto lockPath = folder / "tavelo.lock";
    const auto socketPath = folder / "tavelo.socket";
    // The file stays on disk and its existence means nothing. The lock belongs to the open
    // descriptor and the kernel drops it when the process ends, even by a crash; O_CLOEXEC keeps
    // programs started from here from holding it on.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        log.write("Cannot open " + lockPath.string() + "; running without the one-instance check");
        // Without a lock there is no listening either: the instance runs, but later starts cannot
        // reach it.
        return std::unique_ptr<SingleInstance>(new SingleInstance(-1, std::move(onToggleRequest)));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (!askRunningInstanceToToggle(socketPath)) {
            log.write("Tavelo is already running but does not answer on " + socketPath.string());
        }
        // Null whether or not the other instance took the request.
        return nullptr;
    }
    auto instance =
        std::unique_ptr<SingleInstance>(new SingleInstance(fd, std::move(onToggleRequest)));
    // A failure to listen is only logged; the lock is still held, so the instance remains the only
    // one.
    instance->listen(socketPath, log);
    return instance;
}

SingleInstance::SingleInstance(int lockFd, std::function<void()> onToggleRequest)
    : lockFd_(lockFd), onToggleRequest_(std::move(onToggleRequest)) {}

SingleInstance::~SingleInstance() {
    // The notifier watches listenFd_, so it goes before the descriptor is closed. The lock is
    // released last, when this instance no longer listens and a successor may replace the socket
    // file.
    notifier_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

void SingleInstance::listen(const std::filesystem::path& socketPath, platform::Log& log) {
    const auto address = socketAddress(socketPath);
    // Holding the lock, any socket file left there is a dead instance's.
    ::unlink(socketPath.c_str());
    // Non-blocking, so that the accept loop in answer() ends when no client is waiting instead of
    // stalling the event loop.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The order counts: bind creates the socket file, chmod narrows it to the user, and only then
    // does listen let clients connect.
    const bool listening =
        address && listenFd_ >= 0 &&
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::chmod(socketPath.c_str(), 0600) == 0 && ::listen(listenFd_, 4) == 0;
    if (!listening) {
        log.write("Cannot listen on " + socketPath.string() + ": " + std::strerror(errno));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { answer(); });
}

void SingleInstance::answer() {
    while (true) {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        // A request is one short line, sent at once; a client that sends nothing in time is
        // not waited for.
        char request[sizeof kToggleRequest] = {};
        // The accepted socket is blocking, so the wait is bounded here: a silent client costs the
        // event loop at most 200 ms.
        pollfd readable{client, POLLIN, 0};
        const bool ready = ::poll(&readable, 1, 200) == 1;
        // Seven bytes at most go into an array of eight, so the last stays zero and strcmp has an
        // end to find.
        const ssize_t got = ready ? ::read(client, request, sizeof request - 1) : -1;
        const bool toggle = got == static_cast<ssize_t>(sizeof kToggleRequest - 1) &&
                            std::strcmp(request, kToggleRequest) == 0;
        if (toggle) {
            [[maybe_unused]] const auto written = ::write(client, kAnswer, sizeof kAnswer - 1);
        }
        ::close(client);
        // Called after the answer is sent and the client closed, so the asking process does not
        // wait for the panel.
        if (toggle) {
            onToggleRequest_();
        }
    }
}

}  // namespace tavelo
