// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/InstanceRequest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/xdg/XdgPaths.h"

namespace tavelo::platform {
namespace {

using Command = InstanceChannel::Request::Command;

constexpr std::string_view kToggle = "toggle";
// The trailing space belongs to the prefix, so what follows it is the number alone: "copy 12"
// leaves "12", while a bare "copy" does not match and ends up refused.
constexpr std::string_view kCopy = "copy ";
// Requests that are one fixed line.
constexpr std::pair<Command, std::string_view> kPlainRequests[] = {
    {Command::Quit, "quit"},        {Command::ClearHistory, "clear"},
    {Command::LoginOn, "login on"}, {Command::LoginOff, "login off"},
    {Command::List, "list"},
};
constexpr std::string_view kDone = "ok";
constexpr std::string_view kNotDone = "error";
// How long a start waits for the instance's first answer, and then between its parts.
constexpr int kAnswerTimeLimitMs = 1000;
// How long a Quit waits for the instance to let the session go.
constexpr int kQuitTimeLimitMs = 5000;
// The largest answer believed: a full history of the largest entries, with room to spare.
constexpr std::size_t kMaxAnswerBytes = std::size_t(1) << 30;
// Bounds both an answer's header line and the size line before each entry. The longest header
// accepted, "error 1073741824", has 16 bytes and so fits.
constexpr std::size_t kMaxHeaderBytes = 32;

// Takes decimal digits and nothing else: "12" gives 12, while "", "-1", "12a" and a number too
// large for size_t give none. Comparing `end` with the end of the text is what refuses trailing
// characters.
std::optional<std::size_t> parseSize(std::string_view digits) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads into `buffer` until `fd` has nothing more within the time limit, the connection ends,
// or `enough` holds; false when the instance fell silent or went before that.
template <typename Enough>
bool receiveUntil(int fd, std::string& buffer, int timeLimitMs, Enough enough) {
    char chunk[64 * 1024];
    // `enough` is asked before the first wait, so a buffer that already holds what is wanted
    // returns at once. The time limit starts anew with each wait: it bounds a silence, not the
    // whole transfer.
    while (!enough()) {
        pollfd reply{fd, POLLIN, 0};
        if (::poll(&reply, 1, timeLimitMs) != 1) {
            return false;
        }
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed the connection. As `enough` does not hold yet, that is a
        // failure here, just like an error.
        if (got <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

struct AnswerHeader {
    bool done = false;
    std::size_t bodySize = 0;
};

// Reads an answer's header line into `header`; what came after it, the body's start, stays in
// `received`. False when none came or it is not one.
bool receiveHeader(int fd, std::string& received, AnswerHeader& header) {
    const auto headerEnd = [&] { return received.find('\n'); };
    if (!receiveUntil(fd, received, kAnswerTimeLimitMs,
                      [&] {
                          // The size limit stops a peer that never sends a line break from filling
                          // the buffer. One read may also bring the header and much of the body
                          // together, so passing the limit is no failure in itself: the search for
                          // the line break that follows decides.
                          return headerEnd() != std::string::npos ||
                                 received.size() > kMaxHeaderBytes;
                      }) ||
        headerEnd() == std::string::npos) {
        return false;
    }
    const std::string_view line = std::string_view(received).substr(0, headerEnd());
    header = {true, 0};
    if (line != kDone) {
        const auto space = line.find(' ');
        if (space == std::string_view::npos) {
            return false;
        }
        const auto word = line.substr(0, space);
        // A size that cannot be read becomes one byte more than the limit, so the check below
        // refuses both it and a size that is really too large.
        const std::size_t size = parseSize(line.substr(space + 1)).value_or(kMaxAnswerBytes + 1);
        if ((word != kDone && word != kNotDone) || size > kMaxAnswerBytes) {
            return false;
        }
        header = {word == kDone, size};
    }
    // `line` is a view into `received`, so this must stay after its last use. Of "ok 4\n2\na" it
    // leaves "2\na", the first three of the body's four bytes.
    received.erase(0, headerEnd() + 1);
    return true;
}

std::optional<InstanceChannel::Answer> receiveAnswer(int fd) {
    std::string received;
    AnswerHeader header;
    if (!receiveHeader(fd, received, header)) {
        return std::nullopt;
    }
    // receiveHeader has already refused sizes above kMaxAnswerBytes, which bounds what a peer can
    // make us reserve. Bytes beyond the announced size make the answer invalid rather than being
    // cut off.
    received.reserve(header.bodySize);
    if (!receiveUntil(fd, received, kAnswerTimeLimitMs,
                      [&] { return received.size() >= header.bodySize; }) ||
        received.size() != header.bodySize) {
        return std::nullopt;
    }
    InstanceChannel::Answer answer;
    answer.done = header.done;
    answer.body = std::move(received);
    return answer;
}

// Passes a List answer's body to `decoder` as it arrives, a buffer at a time; false when the
// instance fell silent or went first, or the body is not a list.
bool receiveEntries(int fd, std::string_view start, std::size_t bodySize, EntriesDecoder& decoder) {
    // The bytes that came along with the header count towards the body. If they already exceed it,
    // the answer is refused before the decoder sees any of them.
    std::size_t received = start.size();
    if (received > bodySize || !decoder.feed(start)) {
        return false;
    }
    char chunk[256 * 1024];
    while (received < bodySize) {
        pollfd reply{fd, POLLIN, 0};
        if (::poll(&reply, 1, kAnswerTimeLimitMs) != 1) {
            return false;
        }
        // Never asks for more than the body still lacks, so `received` ends exactly at `bodySize`
        // and the loop cannot run past it.
        const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, bodySize - received), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || !decoder.feed({chunk, static_cast<std::size_t>(got)})) {
            return false;
        }
        received += static_cast<std::size_t>(got);
    }
    // The byte count can be right and the list still cut short: a body of 4 bytes, "5\nab", ends
    // inside its entry and is refused here.
    return decoder.complete();
}

// The instance holds the connection of a Quit open until it has let the session go.
void waitForTheEnd(int fd) {
    std::string rest;
    // The condition never holds, so this returns when the connection ends or stays silent for the
    // time limit. The caller goes on the same way in either case.
    receiveUntil(fd, rest, kQuitTimeLimitMs, [] { return false; });
}

}  // namespace

InstanceFolders sessionInstanceFolders() {
    return {runtimeDirectory(), "/tmp"};
}

std::filesystem::path sharedInstanceFolder(const InstanceFolders& folders) {
    // The user id keeps the users of one shared folder apart: id 1000 gets "/tmp/tavelo-1000" with
    // the default folder.
    return folders.shared / ("tavelo-" + std::to_string(::getuid()));
}

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat status = {};
    // lstat looks at a link itself and not at its target, so a link fails the folder test. The
    // mask 0077 covers all rights of group and others: 0700 passes, 0710 does not.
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

// Gives, for example, "toggle abc\n" or "copy 12\n". The line break marks the end of the request;
// decodeRequest expects the line without it.
std::string encodeRequest(const InstanceChannel::Request& request) {
    std::string line;
    if (request.command == Command::TogglePanel) {
        line = kToggle;
        if (!request.activationToken.empty()) {
            line += ' ';
            line += request.activationToken;
        }
    } else if (request.command == Command::CopyEntry) {
        line = std::string(kCopy) + std::to_string(request.entry);
    } else {
        for (const auto& [command, text] : kPlainRequests) {
            if (command == request.command) {
                line = text;
            }
        }
    }
    return line + '\n';
}

std::optional<InstanceChannel::Request> decodeRequest(std::string_view line) {
    InstanceChannel::Request request;
    for (const auto& [command, text] : kPlainRequests) {
        if (line == text) {
            request.command = command;
            return request;
        }
    }
    if (line.starts_with(kCopy)) {
        const auto number = parseSize(line.substr(kCopy.size()));
        // Zero is refused as an entry, and the upper bound keeps the cast to a signed 64-bit
        // number below from overflowing.
        if (!number || *number == 0 || *number > std::size_t(INT64_MAX)) {
            return std::nullopt;
        }
        request.command = Command::CopyEntry;
        request.entry = static_cast<std::int64_t>(*number);
        return request;
    }
    if (!line.starts_with(kToggle)) {
        return std::nullopt;
    }
    line.remove_prefix(kToggle.size());
    // The command stays as Request initializes it, here and for a toggle with a token, so decoding
    // relies on that default being the toggle.
    if (line.empty()) {
        return request;
    }
    if (line.front() != ' ' || line.size() == 1) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    // A token is printable ASCII without spaces; anything else is no request of ours.
    for (const char c : line) {
        // Bytes above 127 are refused whether char is signed or not: they are either negative, and
        // so below the space, or greater than '~'.
        if (c <= ' ' || c > '~') {
            return std::nullopt;
        }
    }
    request.activationToken = std::string(line);
    return request;
}

EncodedAnswer::EncodedAnswer(const InstanceChannel::Answer& answer) : entries_(answer.entries) {
    std::size_t bodySize = answer.body.size();
    made_.reserve(entries_.size() + 1);
    made_.emplace_back();  // the header, once the body's size is known
    // The header needs the size of the whole body, size lines included. The entries "ab" and ""
    // make "2\nab0\n", 6 bytes, so the header becomes "ok 6\n".
    for (const auto& entry : entries_) {
        made_.push_back(std::to_string(entry.size()) + '\n');
        bodySize += made_.back().size() + entry.size();
    }
    // An answer that is not done states its size even when that is 0, as "error 0\n":
    // receiveHeader accepts a line without a size only for "ok".
    made_.front() = answer.done && bodySize == 0
                        ? std::string(kDone) + '\n'
                        : std::string(answer.done ? kDone : kNotDone) + ' ' +
                              std::to_string(bodySize) + '\n' + answer.body;
    // Views are taken only now that `made_` is final, since adding to it or rewriting the header
    // could move the text they point to. Their order is the order of sending.
    pieces_.push_back(made_.front());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        pieces_.push_back(made_[i + 1]);
        pieces_.push_back(entries_[i]);
    }
}

std::string_view EncodedAnswer::unsent() const {
    // Empty can mean the end because the header is never empty and sent() steps over empty pieces.
    return piece_ < pieces_.size() ? pieces_[piece_].substr(offset_) : std::string_view();
}

void EncodedAnswer::sent(std::size_t bytes) {
    offset_ += bytes;
    // Past the end of each piece, and of those that are empty.
    while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
        // What exceeds this piece counts towards the next. With "ok 6\n" first, sent(6) leaves the
        // position one byte into the second piece.
        offset_ -= pieces_[piece_].size();
        ++piece_;
    }
}

std::string encodeEntries(const TextList& entries) {
    std::string body;
    for (const auto& entry : entries) {
        body += std::to_string(entry.size());
        body += '\n';
        body += entry;
    }
    return body;
}

// Switches between reading a size line and passing on text, with its state in members, so the
// input may be split anywhere. "2\na" begins an entry and leaves 1 byte remaining; a later "b"
// ends it.
bool EntriesDecoder::feed(std::string_view bytes) {
    while (!bytes.empty() && !broken_) {
        if (inText_) {
            const auto piece = bytes.substr(0, remaining_);
            sink_.entryText(piece);
            bytes.remove_prefix(piece.size());
            remaining_ -= piece.size();
        } else {
            const auto lineEnd = bytes.find('\n');
            sizeLine_.append(bytes.substr(0, lineEnd));
            if (lineEnd == std::string_view::npos) {
                broken_ = sizeLine_.size() > kMaxHeaderBytes;
                return !broken_;
            }
            bytes.remove_prefix(lineEnd + 1);
            const auto size = parseSize(sizeLine_);
            sizeLine_.clear();
            if (!size) {
                broken_ = true;
                break;
            }
            sink_.entryBegins();
            inText_ = true;
            remaining_ = *size;
        }
        // Tested after a size line too, so that an entry of size 0 ends at once. Otherwise a list
        // ending in an empty entry would never count as complete.
        if (inText_ && remaining_ == 0) {
            sink_.entryEnds();
            inText_ = false;
        }
    }
    return !broken_;
}

std::optional<std::vector<std::string_view>> decodeEntries(std::string_view body) {
    // Fed at once, each entry's text comes as one piece of the body.
    struct Views : EntriesDecoder::Sink {
        std::vector<std::string_view> entries;
        // Adds an empty view first, because an entry of size 0 gets no entryText call.
        void entryBegins() override { entries.emplace_back(); }
        void entryText(std::string_view piece) override { entries.back() = piece; }
        void entryEnds() override {}
    } views;
    EntriesDecoder decoder(views);
    if (!decoder.feed(body) || !decoder.complete()) {
        return std::nullopt;
    }
    return std::move(views.entries);
}

ListReply listTo(const std::filesystem::path& socket, EntriesDecoder::Sink& sink) {
    const auto address = socketAddress(socket);
    const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0) {
        return {};
    }
    // Whether any of the body reached the sink, which cannot take it back.
    struct Telling : EntriesDecoder::Sink {
        EntriesDecoder::Sink& sink;
        bool told = false;
        explicit Telling(EntriesDecoder::Sink& to) : sink(to) {}
        void entryBegins() override {
            told = true;
            sink.entryBegins();
        }
        void entryText(std::string_view piece) override { sink.entryText(piece); }
        void entryEnds() override { sink.entryEnds(); }
    } telling(sink);
    ListReply reply;
    InstanceChannel::Request list;
    list.command = Command::List;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
        std::string received;
        AnswerHeader header;
        EntriesDecoder decoder(telling);
        // An answer that is not done counts as whole once its header is read; its body is left
        // unread. The decoder is fed only when the instance listed.
        const bool whole = sendAll(fd, encodeRequest(list)) &&
                           receiveHeader(fd, received, header) &&
                           (!header.done || receiveEntries(fd, received, header.bodySize, decoder));
        reply = {whole ? Handover::Answered : Handover::NoAnswer, whole && header.done,
                 telling.told};
    }
    ::close(fd);
    return reply;
}

Reply handOver(const std::filesystem::path& socket, const InstanceChannel::Request& request) {
    const auto address = socketAddress(socket);
    if (!address) {
        return {};
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    Reply reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
        auto answer = sendAll(fd, encodeRequest(request)) ? receiveAnswer(fd) : std::nullopt;
        if (answer) {
            // Only an accepted Quit is waited for, and before the socket is closed, as the end of
            // this connection is the sign waited for.
            if (request.command == Command::Quit && answer->done) {
                waitForTheEnd(fd);
            }
            reply = {Handover::Answered, std::move(*answer)};
        } else {
            reply.handover = Handover::NoAnswer;
        }
    }
    ::close(fd);
    return reply;
}

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // An equal length is refused too, since the terminating zero needs a byte: where sun_path has
    // 108 bytes, as on Linux, a path may have 107.
    if (text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by
        // default ends the process. One call may take only part of the data, hence the loop.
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
        // The first variable that is set wins, even when its value is empty; the second is then
        // not looked at.
        if (const char* token = std::getenv(name)) {
            return token;
        }
    }
    return {};
}

}  // namespace tavelo::platform
