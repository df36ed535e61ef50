// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/SearchIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelo {
namespace {

// A history whose texts are folded on the index's thread while the searches below run: every
// answer is the one of searching the text itself, whether its key was made by then or not.
TEST(SearchIndexTest, AnswersAsTheSearchOfTheTextWhetherOrNotItsKeyIsMadeYet) {
    const text::CaseInsensitiveSearch search("es_ES");
    // A text folded for long keeps the thread busy while the first searches run.
    const std::string large(8 << 20, 'Q');
    TextList history{large, "MAYÚSCULAS Y ÑANDÚ", "minúsculas ya plegadas", "Straße", "café"};
    struct Case {
        const char* query;
        std::vector<bool> found;  // for each text of the history
    };
    const Case cases[] = {
        {"qqq", {true, false, false, false, false}},
        {"ñandú", {false, true, false, false, false}},
        {"NANDU", {false, false, false, false, false}},  // accents count
        {"PLEGADAS", {false, false, true, false, false}},
        {"STRASSE", {false, false, false, true, false}},
        {"CAFÉ", {false, false, false, false, true}},
        {"cafe", {false, false, false, false, false}},
        {"", {true, true, true, true, true}},
    };
    SearchIndex index(search);
    index.update(history);
    for (int pass = 0; pass < 2; ++pass) {  // the second once the keys of the first are made
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.query) + ", pass " + std::to_string(pass));
            const auto queryKey = search.key(c.query);
            for (std::size_t i = 0; i < history.size(); ++i) {
                EXPECT_EQ(index.contains(history, i, queryKey), c.found[i])
                    << history[i].substr(0, 20);
            }
        }
    }
}

TEST(SearchIndexTest, FollowsTheHistoryAsTextsComeAndGo) {
    const text::CaseInsensitiveSearch search("es_ES");
    SearchIndex index(search);
    TextList history{"Primera", "segunda"};
    index.update(history);
    const auto key = search.key("PRIMERA");
    EXPECT_TRUE(index.contains(history, 0, key));
    // A new text in front; the old ones are the same texts, now one place on.
    history.pushFront("Otra PRIMERA");
    index.update(history);
    EXPECT_TRUE(index.contains(history, 0, key));
    EXPECT_TRUE(index.contains(history, 1, key));
    EXPECT_FALSE(index.contains(history, 2, key));
    // A text gone and another of the same letters come: its key is its own, made anew.
    history.eraseIf([](const std::string& text) { return text == "Primera"; });
    history.pushFront("primera");
    index.update(history);
    EXPECT_TRUE(index.contains(history, 0, key));
}

}  // namespace
}  // namespace tavelo
