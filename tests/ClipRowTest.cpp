// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ClipRow.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>

#include "views/ViewStyle.h"

namespace tavelo::views {
namespace {

// The families that draw `part` of the laid-out text.
QSet<QString> familiesDrawing(const QTextLayout& layout, const QString& part) {
    const int start = static_cast<int>(layout.text().indexOf(part));
    EXPECT_GE(start, 0) << part.toStdString();
    QSet<QString> families;
    for (const QGlyphRun& run : layout.glyphRuns(start, static_cast<int>(part.size()))) {
        families.insert(run.rawFont().familyName());
    }
    return families;
}

TEST(ClipRowTest, EmojiThatTheTextFontAlsoHasAreDrawnInColour) {
    const QFont body = style::body();
    const QString textFamily = QRawFont::fromFont(body).familyName();
    ASSERT_TRUE(QFontDatabase::families().contains("Noto Color Emoji"))
        << "the test set-up installs a colour emoji font";
    // The text font has its own outline of the cup and the bolt, and none of the face.
    ASSERT_TRUE(QRawFont::fromFont(body).supportsCharacter(U'\u2615'));

    const std::string entry = "caf\u00e9 \u2615\u26a1 y \U0001f600 \u00a9 \u2764";
    const auto layout = ClipRow(entry, 0, false).previewLayout(2000, body);
    EXPECT_EQ(layout->text(), QString::fromUtf8(entry.c_str()));
    const QSet<QString> colour{"Noto Color Emoji"};
    for (const char* picture : {"\u2615\u26a1", "\U0001f600"}) {
        EXPECT_EQ(familiesDrawing(*layout, QString::fromUtf8(picture)), colour) << picture;
    }
    for (const char* text : {"caf\u00e9 ", " y ", "\u00a9", "\u2764"}) {
        EXPECT_FALSE(familiesDrawing(*layout, QString::fromUtf8(text)).contains(colour)) << text;
    }
}

TEST(ClipRowTest, ALongPreviewIsCutWithAnEllipsisWithinTheWidth) {
    const QFont body = style::body();
    const QString ellipsis(QChar(0x2026));
    struct Case {
        std::string entry;
        int width;
    };
    const Case cases[] = {
        {std::string(5000, 'w'), 200},
        {"\U0001f600 " + std::string(300, 'x') + " \u2615", 150},
        {"\u6771\u4eac " + std::string(80, 'a'), 120},
        {std::string(2, 'w'), 3},  // not even the ellipsis fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.substr(0, 12));
        const auto layout = ClipRow(c.entry, 0, false).previewLayout(c.width, body);
        EXPECT_TRUE(layout->text().endsWith(ellipsis)) << layout->text().toStdString();
        if (layout->text() != ellipsis) {
            EXPECT_LE(layout->lineAt(0).naturalTextWidth(), c.width);
        }
    }
    const auto shortOne = ClipRow("corto \u2615", 0, false).previewLayout(300, body);
    EXPECT_EQ(shortOne->text(), QString::fromUtf8("corto \u2615")) << "what fits is whole";
}

}  // namespace
}  // namespace tavelo::views
