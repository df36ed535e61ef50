// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "wording/Texts.h"

namespace tavelo::wording {
namespace {

// The texts that name keys name them as this system's keyboards label them.
TEST(TextsTest, KeySignsReadAsThisPlatformNamesTheKeys) {
    // Row indexes count from zero and the digit is index plus one, so 4 reads Ctrl+5. Past 8 no
    // digit is left: 9 gives an empty string, as does -1.
    const std::pair<std::int64_t, QString> labels[] = {{0, "Ctrl+1"}, {4, "Ctrl+5"}, {8, "Ctrl+9"},
                                                       {9, ""},       {49, ""},      {-1, ""}};
    for (const auto& [index, expected] : labels) {
        EXPECT_EQ(rowLabel(index), expected) << index;
    }
    EXPECT_EQ(footer(),
              QString::fromUtf8("\u2191\u2193 \u00b7 \u23ce pegar \u00b7 Ctrl+1\u20139 \u00b7 "
                                "Ctrl+\u232b borrar \u00b7 esc"));
    EXPECT_EQ(showHistoryTitle(), "Mostrar historial (Super+Ctrl+V)");
    EXPECT_EQ(matchCount(50), "50");
}

TEST(TextsTest, HeaderShowsTheQueryOrThePlaceholderAsWritten) {
    EXPECT_EQ(headerQuery("").text, QString::fromUtf8("Escribe para buscar\u2026"));
    EXPECT_TRUE(headerQuery("").isPlaceholder);
    // A lone space is already a query; nothing is trimmed before the placeholder is chosen.
    EXPECT_EQ(headerQuery(" ").text, " ");
    // %1 is the place marker of QString::arg, so a query holding it must come through unfilled.
    EXPECT_EQ(headerQuery("\u2318%1").text, QString::fromUtf8("\u2318%1")) << "never looked up";
    EXPECT_FALSE(headerQuery("ab").isPlaceholder);
}

}  // namespace
}  // namespace tavelo::wording
