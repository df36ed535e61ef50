// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include "common/Utf8.h"

namespace tavelo::text {
namespace {

TEST(UnicodeTest, TrimsTheWhiteSpaceAndNewlineClassAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  word\n", "word"},
        {"\t\r\n\v\f word \u0085", "word"},
        {"\u00a0\u2003\u2028word\u2029\u3000", "word"},
        {"in  side\nstays", "in  side\nstays"},
        {"\u200bword", "\u200bword"},  // a zero-width space is a format character, not a space
        {" \n\t ", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(trimWhiteSpaceAndNewlines(input), expected) << input;
        // Blank means exactly that trimming leaves nothing, so the empty string counts as blank
        // too.
        EXPECT_EQ(isBlank(input), expected.empty()) << input;
    }
}

TEST(UnicodeTest, CanonicalEquality) {
    EXPECT_TRUE(canonicallyEqual("caf\u00e9", "cafe\u0301"));
    EXPECT_TRUE(canonicallyEqual("\u212a", "K"));  // the Kelvin sign decomposes to K
    EXPECT_FALSE(canonicallyEqual("Cafe", "cafe"));
    EXPECT_FALSE(canonicallyEqual("cafe", "cafe "));
    EXPECT_FALSE(canonicallyEqual("\ufb01", "fi"));  // compatibility is not enough
}

// What goes is a whole user-perceived character, not a byte or code point. A flag is a pair of
// regional indicators, so the pair after x goes together and the first flag stays; CR LF is one
// cluster, so both leave at once.
TEST(UnicodeTest, RemovesTheLastGraphemeCluster) {
    const std::pair<std::string, std::string> cases[] = {
        {"ab", "a"},
        {"cafe\u0301", "caf"},
        {"a\U0001F469\u200D\U0001F4BB", "a"},  // a ZWJ emoji sequence goes at once
        {"\U0001F1EA\U0001F1F8x\U0001F1EA\U0001F1F8", "\U0001F1EA\U0001F1F8x"},
        {"a\r\n", "a"},
        {"x", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(withoutLastGrapheme(input), expected) << input;
    }
}

TEST(UnicodeTest, ControlAndFunctionKeyCharacters) {
    for (const char* accepted : {"a", "\u00f1", "\U0001F600", " ", "\u00e9\u0301"}) {
        EXPECT_FALSE(hasControlOrFunctionKeyCharacters(accepted)) << accepted;
    }
    // One such character anywhere refuses the whole text, as "a\r" shows. U+200B is refused here
    // although trimming keeps it.
    for (const char* refused : {"\t", "\x1b", "\x7f", "a\r", "\u200b", "\uf700", "\uf8ff"}) {
        EXPECT_TRUE(hasControlOrFunctionKeyCharacters(refused)) << refused;
    }
}

TEST(UnicodeTest, InvalidUtf8IsReplacedNotDropped) {
    EXPECT_EQ(tavelo::toValidUtf8("ok \xc3\xa9"), "ok \xc3\xa9");
    // The literal is split because a hex escape takes every hex digit that follows, and b is one.
    EXPECT_EQ(tavelo::toValidUtf8("a\xff"
                                  "b"),
              "a\uFFFD"
              "b");
    // A lead byte whose continuation is missing gives one replacement character.
    EXPECT_EQ(tavelo::toValidUtf8("\xc3"), "\uFFFD");
    // After ED only 80 to 9F may follow, so A0 ends the sequence at once and each of the three
    // bytes is replaced on its own.
    EXPECT_EQ(tavelo::toValidUtf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
    // The length is passed because a string built from the bare literal would stop at the NUL.
    EXPECT_EQ(tavelo::toValidUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tavelo::text
