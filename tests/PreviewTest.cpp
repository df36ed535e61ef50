// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "text/Preview.h"

namespace tavelo::text {
namespace {

// Checks preview, which makes a single line out of a text, first on short texts with known results
// and then on a long one cut at several byte limits.
TEST(PreviewTest, PreviewIsTrimmedWithEachLineBreakShownAsAnArrow) {
    // Breaks at the ends are trimmed and leave no arrow, and \r\n gives one arrow, not two. Spaces
    // and tabs inside stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"  word\n", "word"},
        {"one\ntwo", "one \u21b5 two"},
        {"one\n\ntwo", "one \u21b5  \u21b5 two"},
        {"one\n  two", "one \u21b5   two"},
        {"\nline\n", "line"},
        {" \n\t ", ""},
        {"tab\tstays", "tab\tstays"},
        {"dos\r\nline", "dos \u21b5 line"},
        {"old mac\rline", "old mac \u21b5 line"},
        {"\u00a0caf\u00e9\u2028", "caf\u00e9"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(preview(text), expected) << text;
    }
}

TEST(PreviewTest, ALimitedPreviewIsThePrefixOfTheFullOne) {
    std::string longLine = "  ";
    for (int i = 0; i < 200000; ++i) {
        longLine += i % 7 == 0 ? "\n\u00f1" : "ab\u20ac";
    }
    const std::string full = preview(longLine);
    for (std::size_t limit : {0u, 1u, 5u, 6u, 7u, 100u, 4096u}) {
        const std::string cut = preview(longLine, limit);
        EXPECT_LE(cut.size(), limit);
        // An arrow with its two spaces takes 5 bytes, so leaving out one that does not fit loses
        // at most 4.
        EXPECT_GT(cut.size() + 5, limit) << "cut at most one arrow or character short";
        EXPECT_EQ(full.compare(0, cut.size(), cut), 0) << limit;
    }
}

}  // namespace
}  // namespace tavelo::text
