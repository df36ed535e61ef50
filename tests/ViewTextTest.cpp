#include <gtest/gtest.h>

#include "views/ClipRowText.h"
#include "views/HistoryViewText.h"

namespace tavelo::views {
namespace {

TEST(ClipRowTextTest, PreviewIsTrimmedWithEachLineBreakShownAsAnArrow) {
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

TEST(ClipRowTextTest, ALimitedPreviewIsThePrefixOfTheFullOne) {
    std::string longLine = "  ";
    for (int i = 0; i < 200000; ++i) {
        longLine += i % 7 == 0 ? "\n\u00f1" : "ab\u20ac";
    }
    const std::string full = preview(longLine);
    for (std::size_t limit : {0u, 1u, 5u, 6u, 7u, 100u, 4096u}) {
        const std::string cut = preview(longLine, limit);
        EXPECT_LE(cut.size(), limit);
        EXPECT_GT(cut.size() + 5, limit) << "cut at most one arrow or character short";
        EXPECT_EQ(full.compare(0, cut.size(), cut), 0) << limit;
    }
}

TEST(ClipRowTextTest, LabelsNameTheFirstNineRows) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "\u23181"}, {4, "\u23185"}, {8, "\u23189"}, {9, ""}, {49, ""}, {-1, ""}};
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(rowLabel(index), expected) << index;
    }
}

TEST(HistoryViewTextTest, HeaderShowsTheQueryOrThePlaceholder) {
    EXPECT_EQ(headerQuery("").text, "Escribe para buscar\u2026");
    EXPECT_TRUE(headerQuery("").isPlaceholder);
    EXPECT_EQ(headerQuery(" ").text, " ");
    EXPECT_FALSE(headerQuery("ab").isPlaceholder);
    EXPECT_EQ(matchCount(0), "0");
    EXPECT_EQ(matchCount(50), "50");
}

}  // namespace
}  // namespace tavelo::views
