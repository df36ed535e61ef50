// SPDX-License-Identifier: GPL-3.0-or-later
// The text rules on any bytes, split at the first zero byte into a text and a query: nothing
// crashes or reads past its input, and the rules keep their promises.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Utf8.h"
#include "text/CaseInsensitiveSearch.h"
#include "text/Preview.h"
#include "text/Unicode.h"

namespace {

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view rawText = input.substr(0, split);
    const std::string_view rawQuery =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    // Whatever arrives is made valid once, and stays as it is then.
    const std::string text = tavelo::toValidUtf8(std::string(rawText));
    const std::string query = tavelo::toValidUtf8(std::string(rawQuery));
    check(tavelo::toValidUtf8(text) == text);

    using namespace tavelo::text;
    const auto trimmed = trimWhiteSpaceAndNewlines(text);
    check(text.find(trimmed) != std::string::npos);
    check(isBlank(text) == trimmed.empty());
    check(trimWhiteSpaceAndNewlines(trimmed) == trimmed);

    check(canonicallyEqual(text, text));
    check(canonicallyEqual(text, query) == canonicallyEqual(query, text));

    const CaseInsensitiveSearch search("es_ES");
    if (!text.empty()) {
        check(search.contains(text, text));
    }
    (void)search.contains(text, query);

    // A limited preview is the start of the full one.
    const std::string full = preview(text);
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{3}, std::size_t{64}, query.size()}) {
        const std::string cut = preview(text, limit);
        check(cut.size() <= limit && full.compare(0, cut.size(), cut) == 0);
    }
    const std::string shorter = withoutLastGrapheme(text);
    check(shorter.size() < text.size() || text.empty());
    check(text.compare(0, shorter.size(), shorter) == 0);
    return 0;
}
