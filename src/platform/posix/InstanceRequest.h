// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TextList.h"
#include "platform/InstanceChannel.h"

namespace tavelo::platform {

// What a start needs to reach the session's running instance, with nothing but the C library:
// the `tavelo` command uses it before Qt is loaded.

// Where the instance keeps its lock and socket: the user's runtime folder, private by
// definition; without one, a folder of the user's own in `shared` that must be closed to others.
struct InstanceFolders {
    std::optional<std::filesystem::path> runtime;
    std::filesystem::path shared = "/tmp";
};
// The session's folders, from XDG_RUNTIME_DIR.
InstanceFolders sessionInstanceFolders();
// The folder of the user's own in `folders.shared`, which may not exist yet.
std::filesystem::path sharedInstanceFolder(const InstanceFolders& folders);
// Whether `folder` is a real folder (not a link) of this user's that nobody else may enter.
bool isPrivateFolder(const std::filesystem::path& folder);
// The instance's socket, in the folder where it keeps its lock.
inline constexpr std::string_view kSocketName = "tavelo.socket";
// The instance's socket where one may listen now; none where the shared folder is missing or
// not private (nothing of another user's is ever talked to).
std::optional<std::filesystem::path> instanceSocket(const InstanceFolders& folders);

// The request line for `request`, and the request a line holds (none when it is not one).
std::string encodeRequest(const InstanceChannel::Request& request);
std::optional<InstanceChannel::Request> decodeRequest(std::string_view line);

// An answer as it is sent: "ok" or "error", then the size of the body where there is one, a
// line break and the body (its entries encoded, for a List). A done request without a body is
// "ok" and a line break. The texts of the entries are shared, not copied: a history of tens of
// megabytes goes out piece by piece as the other end takes it.
class EncodedAnswer {
public:
    explicit EncodedAnswer(const InstanceChannel::Answer& answer);
    // It points into itself.
    EncodedAnswer(const EncodedAnswer&) = delete;
    EncodedAnswer& operator=(const EncodedAnswer&) = delete;
    // What is still to be sent of the piece it is at; empty once all is sent.
    std::string_view unsent() const;
    // That much of it went out.
    void sent(std::size_t bytes);

private:
    std::vector<std::string> made_;  // the header, the entries' sizes
    TextList entries_;
    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0;
    std::size_t offset_ = 0;
};

// The history as a List answer carries it: each entry its size in bytes, a line break and its
// bytes, so any text goes through unchanged. The entries `body` holds, as views of it; none when
// it is not such a list.
std::string encodeEntries(const TextList& entries);
std::optional<std::vector<std::string_view>> decodeEntries(std::string_view body);

// The entries of a List answer's body told as its bytes arrive, in pieces of any size: each
// entry's start, its text in pieces, its end.
class EntriesDecoder {
public:
    class Sink {
    public:
        virtual void entryBegins() = 0;
        virtual void entryText(std::string_view piece) = 0;
        virtual void entryEnds() = 0;

    protected:
        ~Sink() = default;
    };

    explicit EntriesDecoder(Sink& sink) : sink_(sink) {}
    // False once the bytes are not such a list.
    bool feed(std::string_view bytes);
    // Whether all that was fed ends where an entry ends.
    bool complete() const { return !broken_ && !inText_ && sizeLine_.empty(); }

private:
    Sink& sink_;
    std::string sizeLine_;
    std::size_t remaining_ = 0;
    bool inText_ = false;
    bool broken_ = false;
};

enum class Handover {
    Answered,       // the running instance answered
    NobodyListens,  // no socket, or nothing behind it: no instance, or one still starting
    NoAnswer,       // an instance listens but did not answer in time
};
struct Reply {
    Handover handover = Handover::NobodyListens;
    InstanceChannel::Answer answer;  // when Answered
};
// One attempt to hand `request` to the instance listening on `socket`. A Quit is answered
// once the instance has let the session go, so a start right after it becomes the new one.
Reply handOver(const std::filesystem::path& socket, const InstanceChannel::Request& request);
// A List handed to the instance on `socket`, its entries told to `sink` as they arrive, through
// a buffer of its own: a history of tens of megabytes is never held whole. Answered once all of
// it came (done: it listed); else `told` says whether some of it already reached the sink.
struct ListReply {
    Handover handover = Handover::NobodyListens;
    bool done = false;
    bool told = false;
};
ListReply listTo(const std::filesystem::path& socket, EntriesDecoder::Sink& sink);
inline constexpr std::string_view kNoAnswerLine = "Tavelo is already running but does not answer";

// The address of the socket at `path`; none where the path is too long for one.
std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path);
// Writes all of `data` to the socket `fd`; false when the peer is gone.
bool sendAll(int fd, std::string_view data);

// The activation token the launcher of this start passed on (XDG_ACTIVATION_TOKEN on Wayland,
// DESKTOP_STARTUP_ID on X11); empty where there is none.
std::string activationTokenFromEnvironment();

}  // namespace tavelo::platform
