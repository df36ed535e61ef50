/*
 * Checks the row labels, header query and match count as plain values, each test calling free
 * functions with literals and sharing no state.
 */
#include <gtest/gtest.h>

#include "views/ViewTexts.h"

namespace tavelo::views {
namespace {

TEST(ViewTextsTest, LabelsNameTheFirstNineRows) {
    // The digit is index plus one: 8 gives 9, while 9 and -1 give no label.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "\u23181"}, {4, "\u23185"}, {8, "\u23189"}, {9, ""}, {49, ""}, {-1, ""}};
    for (const auto& [index, expected] : cases) {
        EXPECT_EQ(rowLabel(index), expected) << index;
    }
}

TEST(ViewTextsTest, HeaderShowsTheQueryOrThePlaceholder) {
    EXPECT_EQ(headerQuery("").text, "Escribe para buscar\u2026");
    EXPECT_TRUE(headerQuery("").isPlaceholder);
    EXPECT_EQ(headerQuery(" ").text, " ");
    EXPECT_FALSE(headerQuery("ab").isPlaceholder);
    EXPECT_EQ(matchCount(0), "0");
    EXPECT_EQ(matchCount(50), "50");
}

}  // namespace
}  // namespace tavelo::views
