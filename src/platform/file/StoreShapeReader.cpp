// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file/StoreShapeReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/file/JsonEscapes.h"

namespace tavelo::platform {
namespace {

// Reads in one forward pass a JSON object whose values are strings or flat lists of strings.
// read() walks the members, member() picks string or list by the first character, and string()
// finds the closing quote before it copies or unescapes the text. They share one position, which
// is never moved back. Other input, be it broken or merely of another shape, gives no values and
// no reason, so the caller has to turn to another reader. UTF-8 is not checked here, and must have
// been before.
class StoreShapeReader {
public:
    explicit StoreShapeReader(std::string_view json)
        : at_(json.data()), end_(json.data() + json.size()) {}

    std::optional<DefaultsValues> read() {
        DefaultsValues values;
        skipSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        skipSpace();
        if (!take('}')) {
            // After a comma another key is required, so {"a": "b",} is refused when string() meets
            // the brace instead of a quote.
            do {
                skipSpace();
                std::string key;
                if (!string(key)) {
                    return std::nullopt;
                }
                skipSpace();
                if (!take(':')) {
                    return std::nullopt;
                }
                skipSpace();
                auto value = member();
                if (!value) {
                    return std::nullopt;
                }
                // A repeated key keeps its last value, as in the general reader; the two must
                // agree.
                values.insert_or_assign(std::move(key), std::move(*value));
                skipSpace();
            } while (take(','));
            if (!take('}')) {
                return std::nullopt;
            }
        }
        skipSpace();
        // Only white space may follow the closing brace.
        if (at_ != end_) {
            return std::nullopt;
        }
        return values;
    }

private:
    std::optional<DefaultsValue> member() {
        if (peek('"')) {
            std::string text;
            return string(text) ? std::optional<DefaultsValue>(std::move(text)) : std::nullopt;
        }
        if (!take('[')) {
            return std::nullopt;
        }
        std::vector<std::string> list;
        skipSpace();
        if (take(']')) {
            return list;
        }
        do {
            skipSpace();
            // The text is built in place in the list's new last element. A failure drops the whole
            // list with it.
            if (!string(list.emplace_back())) {
                return std::nullopt;
            }
            skipSpace();
        } while (take(','));
        if (!take(']')) {
            return std::nullopt;
        }
        return list;
    }

    // A string whose end is found first, so that its text is made at its full size at once.
    bool string(std::string& out) {
        if (!take('"')) {
            return false;
        }
        const char* start = at_;
        bool escaped = false;
        while (true) {
            // Skips eight bytes at a time while none is a quote, a backslash or a control
            // character. The length test keeps the load inside the text, and the last few bytes
            // are checked one by one.
            while (end_ - at_ >= 8 && !wordNeedsEscape(at_)) {
                at_ += 8;
            }
            if (at_ == end_) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                break;
            }
            if (c < 0x20) {
                return false;
            }
            // Steps over the escaped character too, so that the quote in \" does not end the
            // string. Whether the escape is a valid one is left to unescape().
            if (c == '\\') {
                escaped = true;
                if (end_ - at_ < 2) {
                    return false;
                }
                ++at_;
            }
            ++at_;
        }
        // The text between the quotes, still escaped. The closing quote is then stepped over.
        const std::string_view raw(start, static_cast<std::size_t>(at_ - start));
        ++at_;
        if (!escaped) {
            readyFor(out, raw.size());
            out.assign(raw);
            return true;
        }
        return unescape(raw, out);
    }

    // Gives a long text its memory at once, before it is written: new memory is otherwise made
    // ready a page at a time as it is first written, which on virtual machines whose host backs
    // guest memory lazily costs more than the rest of reading a full history. Best effort: where
    // the system offers none of this, the text is written as usual. Only this text's own memory
    // is concerned; the allocator's settings stay as they are.
    static void readyFor(std::string& out, std::size_t size) {
        constexpr std::size_t kLongText = 64u << 10;
        if (size < kLongText) {
            return;
        }
        // Reserving comes first so that the pages readied below are the ones the later assign
        // writes to.
        out.reserve(size);
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
        // Rounds the start up and the end down, since madvise needs a page-aligned start and the
        // pages at the edges may hold other data. With 4096-byte pages, 0x10000 bytes at 0x10010
        // give the range 0x11000 to 0x20000.
        const auto start = (begin + page - 1) & ~(page - 1);
        const auto end = (begin + size) & ~(page - 1);
        if (end > start) {
            // Texts of several megabytes get large pages where they span one.
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
        }
    }

    static bool unescape(std::string_view raw, std::string& out) {
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size();) {
            const std::size_t slash = raw.find('\\', i);
            // Without a further backslash, slash is npos and the count is huge; substr cuts it to
            // the rest of the text.
            out.append(raw.substr(i, slash - i));
            if (slash == std::string_view::npos) {
                break;
            }
            // This character exists because string() accepts a backslash only together with the
            // one after it.
            const char kind = raw[slash + 1];
            i = slash + 2;
            switch (kind) {
                case '"':
                    out += '"';
                    continue;
                case '\\':
                    out += '\\';
                    continue;
                case '/':
                    out += '/';
                    continue;
                case 'b':
                    out += '\b';
                    continue;
                case 'f':
                    out += '\f';
                    continue;
                case 'n':
                    out += '\n';
                    continue;
                case 'r':
                    out += '\r';
                    continue;
                case 't':
                    out += '\t';
                    continue;
                case 'u':
                    break;
                default:
                    return false;
            }
            auto unit = hex4(raw, i);
            if (!unit) {
                return false;
            }
            i += 4;
            char32_t c = *unit;
            if (c >= 0xD800 && c <= 0xDBFF) {
                // A lead surrogate must be followed by a trail one; a lone one is no text.
                if (raw.substr(i, 2) != "\\u") {
                    return false;
                }
                const auto trail = hex4(raw, i + 2);
                if (!trail || *trail < 0xDC00 || *trail > 0xDFFF) {
                    return false;
                }
                // Six characters for the second escape, its backslash and u included.
                i += 6;
                c = 0x10000 + ((c - 0xD800) << 10) + (*trail - 0xDC00);
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                // A trail surrogate with no lead before it has no UTF-8 form.
                return false;
            }
            appendUtf8(out, c);
        }
        return true;
    }

    // Exactly four hex digits in either case, or none when the text ends too early or another
    // character is among them. The caller moves its own position on.
    static std::optional<char32_t> hex4(std::string_view raw, std::size_t at) {
        if (at + 4 > raw.size()) {
            return std::nullopt;
        }
        char32_t value = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const char c = raw[k];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    // Splits the code point into groups of six bits, from the last byte backwards, with the length
    // marked in the first byte: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. Surrogates have
    // been refused or joined before this.
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\t' || *at_ == '\r')) {
            ++at_;
        }
    }
    bool peek(char c) const { return at_ != end_ && *at_ == c; }
    // Moves on only when the character matches, so a failed take can be followed by a try for
    // another one.
    bool take(char c) {
        if (!peek(c)) {
            return false;
        }
        ++at_;
        return true;
    }

    // Both point into the caller's text, which must outlive the reader; the values returned are
    // copies.
    const char* at_;
    const char* end_;
};

}  // namespace

std::optional<DefaultsValues> readStoreShape(std::string_view json) {
    return StoreShapeReader(json).read();
}

}  // namespace tavelo::platform
