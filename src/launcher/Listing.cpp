// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/Listing.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tavelo {

// Gathers what is written into large writes: a text with a line break every few dozen bytes
// would otherwise be a million small ones for each 50 MiB.
class ListingWriter::Output {
public:
    explicit Output(std::FILE* out) : out_(out), buffer_(new char[kSize]) {}

    void put(std::string_view piece) {
        if (used_ + piece.size() > kSize) {
            flush();
            if (piece.size() >= kSize) {
                written_ =
                    written_ && std::fwrite(piece.data(), 1, piece.size(), out_) == piece.size();
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, piece.data(), piece.size());
        used_ += piece.size();
    }
    // The text with its line breaks and tabs as \n, \r and \t, eight bytes at a time where
    // none of them is one: escaping is the bulk of a listing's work.
    void putEscaped(std::string_view text) {
        while (!text.empty()) {
            // Room for the next block even if it is all escapes.
            if (kSize - used_ < 2 * kBlock) {
                flush();
            }
            const std::string_view block = text.substr(0, kBlock);
            char* to = buffer_.get() + used_;
            std::size_t at = 0;
            for (; at + sizeof(std::uint64_t) <= block.size(); at += sizeof(std::uint64_t)) {
                std::uint64_t word;
                std::memcpy(&word, block.data() + at, sizeof word);
                if (!hasEscaped(word)) [[likely]] {
                    std::memcpy(to, &word, sizeof word);
                    to += sizeof word;
                    continue;
                }
                for (std::size_t i = 0; i < sizeof word; ++i) {
                    to = putOne(block[at + i], to);
                }
            }
            for (; at < block.size(); ++at) {
                to = putOne(block[at], to);
            }
            used_ = static_cast<std::size_t>(to - buffer_.get());
            text.remove_prefix(block.size());
        }
    }
    bool finish() {
        flush();
        return written_ && std::fflush(out_) == 0;
    }
    bool failed() const { return !written_; }

private:
    static constexpr std::size_t kSize = 256 * 1024;
    static constexpr std::uint64_t kOnes = 0x0101010101010101;

    // Whether a byte of `word` is a line break, a carriage return or a tab: a byte equal to one
    // becomes zero, and a zero byte sets its high bit in (v - ones) & ~v.
    static bool hasEscaped(std::uint64_t word) {
        const auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & (kOnes << 7); };
        return (zeroByte(word ^ (kOnes * '\n')) | zeroByte(word ^ (kOnes * '\r')) |
                zeroByte(word ^ (kOnes * '\t'))) != 0;
    }
    static char* putOne(char c, char* to) {
        if (c == '\n' || c == '\r' || c == '\t') {
            *to++ = '\\';
            *to++ = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else {
            *to++ = c;
        }
        return to;
    }
    static constexpr std::size_t kBlock = kSize / 4;

    void flush() {
        written_ = written_ && std::fwrite(buffer_.get(), 1, used_, out_) == used_;
        used_ = 0;
    }

    std::FILE* out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool written_ = true;
};

ListingWriter::ListingWriter(std::FILE* out, bool nulSeparated)
    : output_(std::make_unique<Output>(out)), nulSeparated_(nulSeparated) {}

ListingWriter::~ListingWriter() = default;

void ListingWriter::entryBegins() {
    output_->put(std::to_string(++entries_) + '\t');
}

void ListingWriter::entryText(std::string_view piece) {
    if (nulSeparated_) {
        output_->put(piece);
    } else {
        output_->putEscaped(piece);
    }
}

void ListingWriter::entryEnds() {
    output_->put(nulSeparated_ ? std::string_view("\0", 1) : "\n");
}

bool ListingWriter::failed() const {
    return output_->failed();
}

bool ListingWriter::finish() {
    return output_->finish();
}

bool writeListing(std::FILE* out, const std::vector<std::string_view>& entries, bool nulSeparated) {
    ListingWriter writer(out, nulSeparated);
    for (std::size_t i = 0; i < entries.size() && !writer.failed(); ++i) {
        writer.entryBegins();
        writer.entryText(entries[i]);
        writer.entryEnds();
    }
    return writer.finish();
}

}  // namespace tavelo
