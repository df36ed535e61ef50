// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/Listing.h"

#include <string>

namespace tavelo {
namespace {

// Gathers what is written into large writes: a text with a line break every few dozen bytes
// would otherwise be a million small ones for each 50 MiB.
class Output {
public:
    explicit Output(std::FILE* out) : out_(out) { buffer_.reserve(kSize); }

    void put(std::string_view piece) {
        if (buffer_.size() + piece.size() > kSize) {
            flush();
            if (piece.size() >= kSize) {
                written_ =
                    written_ && std::fwrite(piece.data(), 1, piece.size(), out_) == piece.size();
                return;
            }
        }
        buffer_.append(piece);
    }
    bool finish() {
        flush();
        return written_ && std::fflush(out_) == 0;
    }
    bool failed() const { return !written_; }

private:
    static constexpr std::size_t kSize = 256 * 1024;

    void flush() {
        written_ =
            written_ && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
        buffer_.clear();
    }

    std::FILE* out_;
    std::string buffer_;
    bool written_ = true;
};

}  // namespace

bool writeListing(std::FILE* out, const std::vector<std::string_view>& entries, bool nulSeparated) {
    Output output(out);
    for (std::size_t i = 0; i < entries.size() && !output.failed(); ++i) {
        output.put(std::to_string(i + 1) + '\t');
        const std::string_view text = entries[i];
        if (nulSeparated) {
            output.put(text);
            output.put(std::string_view("\0", 1));
            continue;
        }
        // Between the characters written as escapes, the text goes out as it is, in runs.
        std::size_t run = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '\n' || c == '\r' || c == '\t') {
                output.put(text.substr(run, at - run));
                output.put(c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t");
                run = at + 1;
            }
        }
        output.put(text.substr(run));
        output.put("\n");
    }
    return output.finish();
}

}  // namespace tavelo
