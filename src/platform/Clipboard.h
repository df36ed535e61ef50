// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::platform {

// Type identifiers that mark content which must never be recorded. Backends report their own
// system's equivalents under these names.
inline constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";
inline constexpr std::string_view kTransientType = "org.nspasteboard.TransientType";

// Whether the types mark content that must never be recorded.
inline bool marksSecret(const std::vector<std::string>& types) {
    return std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return type == kConcealedType || type == kTransientType;
    });
}

// What a clipboard decided of the current content before bringing it into this process: whether
// the history may record it, and if not, why.
enum class CopyVerdict {
    Recordable,
    Marked,         // its types mark it secret or short-lived
    PasswordTool,   // a password tool that marks nothing made it
    UnknownSource,  // its maker could not be told apart from a password tool
    Repeated,       // a clipboard keeper offers again what the clipboard held before
};

// What a backend that fetches the content from its owner allows it.
struct ClipboardLimits {
    // How long an owner may stay silent before a fetch gives up.
    std::chrono::milliseconds timeLimit{1000};
    // How long a fetch may take in all, however often its owner speaks (a trickle).
    std::chrono::milliseconds mostTime{5000};
    // Texts longer than this are not fetched; their size is reported.
    std::size_t maxTextBytes = std::size_t(-1);
};

// The system-wide clipboard, as the history needs it. Every call returns at once: a backend
// that has to ask another program for the content does so ahead of time.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Differs from every earlier value after any program, this one included, replaced the
    // content; stays equal while nothing was written. Only compared for equality.
    virtual std::int64_t changeCount() const = 0;

    // Has `changed` called each time another program's write has become readable here (the
    // change count has moved and the content below is the new one), for as long as the
    // clipboard exists. It may be called from inside any call on the clipboard, so it must only
    // schedule the reading. False when this clipboard cannot tell: then it must be polled.
    virtual bool watchChanges(std::function<void()> changed) = 0;

    // The type identifiers of the current content, or none.
    virtual std::optional<std::vector<std::string>> types() const = 0;

    // Whether the current content may be recorded. Content kept out has no plain text here.
    virtual CopyVerdict verdict() const = 0;

    // The current plain text, valid UTF-8, or none when the content holds no plain text or the
    // text was too large to be fetched.
    virtual std::optional<std::string> plainText() const = 0;

    // The size in bytes of the current plain text, also of one too large to be fetched (then at
    // least the limit the backend was given); none when the content holds no plain text.
    virtual std::optional<std::size_t> plainTextSize() const = 0;

    // Drops the current content and starts a new change.
    virtual void clearContents() = 0;

    // Offers `text` as the plain-text content to every other program.
    virtual void setPlainText(const std::string& text) = 0;
};

}  // namespace tavelo::platform
