// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/SwayFocus.h"

#include <simdjson.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tavelo::platform {
namespace {

// Finds the window with the keyboard focus by fetching the compositor's whole layout tree over a
// Unix socket and searching it. swayFocusedProgram takes the socket's path from the environment,
// layoutTree sends one request and reads one reply on a connection of its own, and focusedIn walks
// the parsed JSON. Nothing is kept between calls, and a step that fails gives nullopt.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kGetTree = 4;

// A stream socket may take only part of the data, so the rest is sent in further rounds.
// MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE that would end the
// process.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        // Zero means the peer closed before all the bytes came, and a read that outlasts the
        // receive time limit gives -1; a partial answer counts as none.
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The layout tree, as the compositor sends it.
std::optional<std::string> layoutTree(const char* socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test is >= because the terminating zero needs a place too: with a 108-byte sun_path the
    // longest path is 107 characters.
    if (std::strlen(socketPath) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::strcpy(address.sun_path, socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // A compositor that does not answer at once costs the paste nothing more than this.
    const timeval limit{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::optional<std::string> tree;
    // Six bytes of magic, then two 32-bit fields, the payload's length and the message type: 6 + 8
    // = 14 bytes. The reply's header has the same layout, so it is read into the same buffer. The
    // fields start at offset 6, which is not aligned for them, hence memcpy.
    char header[sizeof kMagic + 8];
    std::memcpy(header, kMagic, sizeof kMagic);
    const std::uint32_t fields[] = {0, kGetTree};
    std::memcpy(header + sizeof kMagic, fields, sizeof fields);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        sendAll(fd, header, sizeof header) && readAll(fd, header, sizeof header) &&
        std::memcmp(header, kMagic, sizeof kMagic) == 0) {
        std::uint32_t length = 0;
        std::memcpy(&length, header + sizeof kMagic, sizeof length);
        std::string payload(length, '\0');
        if (length < (64u << 20) && readAll(fd, payload.data(), length)) {
            tree = std::move(payload);
        }
    }
    ::close(fd);
    return tree;
}

// Depth first, the node before its children. A focused node ends the search even if it names no
// program; the result then holds empty strings and is not nullopt.
std::optional<FocusedProgram> focusedIn(simdjson::dom::element node) {
    bool focused = false;
    if (node["focused"].get(focused) == simdjson::SUCCESS && focused) {
        FocusedProgram program;
        std::string_view text;
        if (node["app_id"].get(text) == simdjson::SUCCESS) {
            program.instance = text;
        }
        // An X11 window has no app id string, so the lookup above fails for it and its WM_CLASS
        // instance fills the same field.
        if (node["window_properties"]["instance"].get(text) == simdjson::SUCCESS) {
            program.instance = text;
        }
        if (node["window_properties"]["class"].get(text) == simdjson::SUCCESS) {
            program.windowClass = text;
        }
        return program;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        simdjson::dom::array array;
        if (node[children].get(array) != simdjson::SUCCESS) {
            continue;
        }
        for (const auto child : array) {
            if (auto found = focusedIn(child)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FocusedProgram> swayFocusedProgram() {
    const char* socketPath = std::getenv("SWAYSOCK");
    if (socketPath == nullptr || *socketPath == '\0') {
        return std::nullopt;
    }
    const auto tree = layoutTree(socketPath);
    if (!tree) {
        return std::nullopt;
    }
    // The elements point into the parser's memory, so it has to outlive the search; the names
    // found are copied into strings of their own.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(*tree).get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return focusedIn(root);
}

}  // namespace tavelo::platform
