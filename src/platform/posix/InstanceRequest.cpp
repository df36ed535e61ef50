#include "platform/posix/InstanceRequest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/xdg/XdgPaths.h"

namespace tavelo::platform {
namespace {

constexpr std::string_view kToggle = "toggle";
constexpr int kAnswerTimeLimitMs = 1000;

bool answered(int fd) {
    pollfd reply{fd, POLLIN, 0};
    char answer[kRequestAnswer.size() + 1] = {};
    return ::poll(&reply, 1, kAnswerTimeLimitMs) == 1 &&
           ::recv(fd, answer, sizeof answer - 1, 0) > 0 && answer == kRequestAnswer;
}

}  // namespace

InstanceFolders sessionInstanceFolders() {
    return {runtimeDirectory(), "/tmp"};
}

std::filesystem::path sharedInstanceFolder(const InstanceFolders& folders) {
    return folders.shared / ("tavelo-" + std::to_string(::getuid()));
}

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat status = {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

std::optional<std::filesystem::path> instanceSocket(const InstanceFolders& folders) {
    if (folders.runtime) {
        return *folders.runtime / kSocketName;
    }
    const auto folder = sharedInstanceFolder(folders);
    if (!isPrivateFolder(folder)) {
        return std::nullopt;
    }
    return folder / kSocketName;
}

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

Handover handOver(const std::filesystem::path& socket, const InstanceChannel::Request& request) {
    const auto address = socketAddress(socket);
    if (!address) {
        return Handover::NobodyListens;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Handover::NobodyListens;
    }
    Handover result = Handover::NobodyListens;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
        result = sendAll(fd, encodeRequest(request)) && answered(fd) ? Handover::Answered
                                                                     : Handover::NoAnswer;
    }
    ::close(fd);
    return result;
}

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

std::string activationTokenFromEnvironment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char* token = std::getenv(name)) {
            return token;
        }
    }
    return {};
}

}  // namespace tavelo::platform
