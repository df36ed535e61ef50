// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/CaseInsensitiveSearch.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <string.h>

#include <algorithm>

namespace tavelo::text {
namespace {

// Turns texts into case-folded keys and looks for one key inside another. key() takes a byte-wise
// path for most ASCII and goes through ICU for the rest, asking turkic() which folding of the
// letter i applies. keyContains() then compares bytes and accepts a hit only where no combining
// mark follows it, so both sides must have been folded under the same locale rules.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool extendsPreviousCharacter(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return false;
    }
    UChar32 c;
    auto i = static_cast<int32_t>(offset);
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    // Ill-formed bytes decode to a negative value and count as a boundary. Both properties are
    // asked because some extending characters, such as U+FE0F, have combining class 0.
    return c >= 0 && (u_getCombiningClass(c) != 0 || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND));
}

}  // namespace

CaseInsensitiveSearch::CaseInsensitiveSearch(std::string_view localeName)
    : localeName_(localeName) {}

bool CaseInsensitiveSearch::turkic() const {
    // The answer is cached by a const method without a lock, so threads that fold at the same time
    // need an object each.
    if (!turkic_) {
        const icu::Locale locale =
            localeName_.empty() ? icu::Locale::getDefault() : icu::Locale(localeName_.c_str());
        const std::string_view language = locale.getLanguage();
        turkic_ = language == "tr" || language == "az";
    }
    return *turkic_;
}

std::string CaseInsensitiveSearch::key(std::string_view text) const {
    // Plain ASCII folds to lower case byte by byte, except for the Turkic capital I.
    if (isAscii(text) && !(turkic() && text.find('I') != std::string_view::npos)) {
        std::string folded(text);
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return folded;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        // Without a normalizer the key is the unfolded text, so case counts in the comparison.
        return std::string(text);
    }
    // Composed before folding, so that a decomposed dotted capital I still folds as one letter.
    auto composed = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       text.data(), static_cast<int32_t>(text.size()))),
                                   status);
    // Under "tr", "KIZ" becomes "kız"; under the default folding it becomes "kiz".
    composed.foldCase(turkic() ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    // Folding can take a letter apart: U+01F0 becomes j and U+030C, which this step joins again.
    composed = nfc->normalize(composed, status);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

bool CaseInsensitiveSearch::keyContains(std::string_view textKey, std::string_view queryKey) {
    if (queryKey.empty()) {
        return true;
    }
    // glibc's memmem skips through long texts far faster than a first-byte scan.
    std::size_t from = 0;
    while (from + queryKey.size() <= textKey.size()) {
        const void* found = ::memmem(textKey.data() + from, textKey.size() - from, queryKey.data(),
                                     queryKey.size());
        if (found == nullptr) {
            return false;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - textKey.data());
        if (!extendsPreviousCharacter(textKey, at + queryKey.size())) {
            return true;
        }
        // Searching goes on one byte later. For "x" in x, U+0301, x, the hit at 0 is refused
        // because a mark follows; the next, at byte 3, ends the text and counts.
        from = at + 1;
    }
    return false;
}

}  // namespace tavelo::text
