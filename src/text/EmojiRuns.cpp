// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/EmojiRuns.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

#include <memory>

namespace tavelo::text {
namespace {

// Finds the stretches of a UTF-16 text to be drawn as emoji pictures. A cheap scan for characters
// that could make a picture comes first, and only texts that pass it are split into grapheme
// clusters. Each cluster is judged by its first character and the selectors, keycaps or skin tones
// after it, and neighbouring pictures are merged into one run.
constexpr char32_t kTextPresentation = 0xFE0E;
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kCombiningKeycap = 0x20E3;

bool has(char32_t c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

char32_t codePointAt(std::u16string_view text, std::size_t& offset) {
    UChar32 c;
    auto i = static_cast<int32_t>(offset);
    // Steps over one or two code units; an unpaired surrogate comes back as its own value. The
    // offset must lie inside the text.
    U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
}

// Whether anything in the text may start an emoji picture; most texts have nothing of the kind
// and need no cluster breaking at all.
bool mayHoldEmoji(std::u16string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = codePointAt(text, offset);
        // The plain emoji property is not enough to pass a text here, since digits have it too.
        // Skin tones are covered, as they are shown as emoji by default.
        if (c == kEmojiPresentation || c == kCombiningKeycap || has(c, UCHAR_EMOJI_PRESENTATION)) {
            return true;
        }
    }
    return false;
}

bool isEmojiPicture(std::u16string_view cluster) {
    std::size_t offset = 0;
    // Read without a size check, so the cluster must not be empty.
    const char32_t first = codePointAt(cluster, offset);
    bool askedAsText = false;
    bool askedAsPicture = false;
    while (offset < cluster.size()) {
        const char32_t c = codePointAt(cluster, offset);
        askedAsText = askedAsText || c == kTextPresentation;
        askedAsPicture = askedAsPicture || c == kEmojiPresentation || c == kCombiningKeycap ||
                         has(c, UCHAR_EMOJI_MODIFIER);
    }
    // U+FE0E wins over everything else in the cluster: U+2615 alone is a picture, but followed by
    // U+FE0E it is text.
    if (askedAsText) {
        return false;
    }
    // The digit 1 with U+FE0F and U+20E3 is a picture; a letter with a keycap is not, because the
    // letter is no emoji character.
    return has(first, UCHAR_EMOJI_PRESENTATION) || (askedAsPicture && has(first, UCHAR_EMOJI));
}

}  // namespace

std::vector<TextRun> emojiPresentationRuns(std::u16string_view text) {
    std::vector<TextRun> runs;
    if (!mayHoldEmoji(text)) {
        return runs;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Reads the caller's buffer in place, so the boundaries are UTF-16 offsets that fit substr()
    // directly.
    UText* utext =
        utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return runs;
    }
    clusters->setText(utext, status);
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        const auto from = static_cast<std::size_t>(start);
        const auto length = static_cast<std::size_t>(end - start);
        if (!isEmojiPicture(text.substr(from, length))) {
            continue;
        }
        // Two U+2615 in a row give {0, 1} and then {0, 2}; with a letter between them they stay
        // {0, 1} and {2, 1}.
        if (!runs.empty() && runs.back().start + runs.back().length == from) {
            runs.back().length += length;
        } else {
            runs.push_back({from, length});
        }
    }
    utext_close(utext);
    return runs;
}

}  // namespace tavelo::text
