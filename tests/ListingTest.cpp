// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/Listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavelo {
namespace {

std::string listed(const std::vector<std::string_view>& entries, bool nulSeparated) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    EXPECT_TRUE(writeListing(out, entries, nulSeparated));
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// A character at a time, as a reader of the listing undoes it.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
    }
    return out;
}

// Where two long outputs part, with a little of each from there, or nothing when they do not.
std::string difference(const std::string& got, const std::string& wanted) {
    if (got == wanted) {
        return "";
    }
    const auto [at, _] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
    const auto offset = static_cast<std::size_t>(at - got.begin());
    return "at byte " + std::to_string(offset) + ": \"" + got.substr(offset, 40) + "\" where \"" +
           wanted.substr(offset, 40) + "\" was wanted";
}

TEST(ListingTest, LineBreaksAndTabsAreEscapedWhereverTheyFall) {
    // Escapes at the start, the end and across every place in an eight-byte word; texts
    // shorter than a word; runs of escapes; and a text longer than the writer's blocks and
    // buffer with escapes throughout.
    std::vector<std::string> texts = {
        "", "\n", "a\tb", "\r\n\r\n", "sin nada que escapar, solo texto", "ñ\té\nü\r"};
    for (std::size_t at = 0; at < 17; ++at) {
        std::string text(17, 'x');
        text[at] = "\n\r\t"[at % 3];
        texts.push_back(text);
    }
    std::string large;
    for (int i = 0; large.size() < 700 * 1024; ++i) {
        large += "línea " + std::to_string(i) + (i % 7 == 0 ? "\t\t" : "") +
                 (i % 5 == 0 ? "\r\n" : "\n");
    }
    texts.push_back(large);
    texts.push_back(std::string(300 * 1024, '\n'));
    std::vector<std::string_view> entries(texts.begin(), texts.end());
    std::string expected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expected += std::to_string(i + 1) + "\t" + escaped(texts[i]) + "\n";
    }
    EXPECT_EQ(difference(listed(entries, false), expected), "");

    std::string nulSeparated;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        nulSeparated += std::to_string(i + 1) + "\t" + texts[i] + '\0';
    }
    EXPECT_EQ(difference(listed(entries, true), nulSeparated), "");
}

}  // namespace
}  // namespace tavelo
