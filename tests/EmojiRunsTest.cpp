// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/EmojiRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelo::text {
namespace {

std::vector<std::u16string> runTexts(std::u16string_view text) {
    std::vector<std::u16string> texts;
    for (const TextRun& run : emojiPresentationRuns(text)) {
        texts.emplace_back(text.substr(run.start, run.length));
    }
    return texts;
}

TEST(EmojiRunsTest, PicturesAreFoundWholeAndTextStaysText) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> runs;
    };
    const Case cases[] = {
        {u"plain text, caf\u00e9, \u6771\u4eac", {}},
        {u"", {}},
        // Shown as pictures by default, whether or not a text font has them too.
        {u"caf\u00e9 \u2615 listo", {u"\u2615"}},
        {u"\u26a1\u2b50 \U0001f600!", {u"\u26a1\u2b50", u"\U0001f600"}},
        // Asked for as text, or text by default and not asked for as a picture.
        {u"\u2615\ufe0e \u00a9 \u2764 1 #", {}},
        // Text by default but asked for as a picture.
        {u"\u2764\ufe0f \u00a9\ufe0f", {u"\u2764\ufe0f", u"\u00a9\ufe0f"}},
        {u"tecla 1\ufe0f\u20e3.", {u"1\ufe0f\u20e3"}},
        // Sequences stay one picture: skin tone, joined family, flag, joined with a variation.
        {u"\U0001f44d\U0001f3fd ok", {u"\U0001f44d\U0001f3fd"}},
        {u"\U0001f468\u200d\U0001f469\u200d\U0001f467 x",
         {u"\U0001f468\u200d\U0001f469\u200d\U0001f467"}},
        {u"\U0001f1ea\U0001f1f8 Espa\u00f1a", {u"\U0001f1ea\U0001f1f8"}},
        {u"\u2764\ufe0f\u200d\U0001f525", {u"\u2764\ufe0f\u200d\U0001f525"}},
        // A lone surrogate is no picture and breaks nothing.
        {std::u16string(u"a\xd83d b \U0001f600"), {u"\U0001f600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<char16_t>(c.text.begin(), c.text.end())));
        EXPECT_EQ(runTexts(c.text), c.runs);
    }
}

}  // namespace
}  // namespace tavelo::text
