// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ClipRow.h"

#include <QFontDatabase>
#include <QPainterPath>

#include "text/EmojiRuns.h"
#include "text/Preview.h"
#include "views/ViewStyle.h"
#include "wording/Texts.h"

namespace tavelo::views {
namespace {

// Shortens one entry to a single line and paints it beside its label. previewLayout() reads a
// bounded start of the text, lays it out unwrapped to measure it, and lays out a shorter copy with
// an ellipsis when it overflows. paint() takes a finished layout, so callers can keep one between
// repaints, as long as it was made for previewWidth() of the same row width. Row height and label
// width do not depend on the entry, so rows line up.
const QChar kEllipsis(0x2026);

// The installed family that draws emoji in colour, if there is one.
const QString& colourEmojiFamily() {
    // Searched once, then kept for the life of the process. The names are the outer loop, so a
    // family containing "Color Emoji" wins over an earlier one that merely contains "Emoji". Empty
    // when neither is found, and text then keeps its own font.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QLatin1String name : {QLatin1String("Color Emoji"), QLatin1String("Emoji")}) {
            for (const QString& candidate : families) {
                if (candidate.contains(name, Qt::CaseInsensitive)) {
                    return candidate;
                }
            }
        }
        return QString();
    }();
    return family;
}

std::unique_ptr<QTextLayout> layOutOneLine(const QString& text, const QFont& font, int width) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    // Unwrapped, the line keeps the whole text even past the width, which lets previewLayout()
    // compare the natural width with the room.
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    if (!colourEmojiFamily().isEmpty()) {
        QList<QTextLayout::FormatRange> formats;
        const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<std::size_t>(text.size()));
        for (const text::TextRun& run : text::emojiPresentationRuns(units)) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(run.start);
            range.length = static_cast<int>(run.length);
            range.format.setFontFamilies(QStringList{colourEmojiFamily()});
            formats.append(range);
        }
        layout->setFormats(formats);
    }
    layout->beginLayout();
    layout->createLine().setLineWidth(width);
    layout->endLayout();
    return layout;
}

}  // namespace

int ClipRow::height() {
    return std::max(QFontMetrics(style::body()).height(),
                    QFontMetrics(style::monospacedCaption()).height()) +
           2 * kVerticalPadding;
}

int ClipRow::labelWidth() {
    const QFontMetrics metrics(style::monospacedCaption());
    int widest = 0;
    for (std::int64_t index = 0; index < 9; ++index) {
        widest = std::max(widest, metrics.horizontalAdvance(wording::rowLabel(index)));
    }
    return std::max(kLabelWidth, widest);
}

std::unique_ptr<QTextLayout> ClipRow::previewLayout(int width, const QFont& font) const {
    // Enough of the preview to overfill the width with the narrowest characters; four bytes
    // each at most.
    const QFontMetricsF metrics(font);
    // At least 1, so the division below holds. With width 300 and an 'i' 4 pixels wide, narrowest
    // is 2, giving 300 / 2 + 8 = 158 characters, or 632 bytes. A tiny or negative width still
    // reads 256 bytes.
    const int narrowest =
        std::max(1, static_cast<int>(metrics.horizontalAdvance(QLatin1Char('i')) / 2));
    const auto maxBytes = static_cast<std::size_t>(std::max(64, width / narrowest + 8) * 4);
    const std::string start = text::preview(text_, maxBytes);
    const bool cut = start.size() >= maxBytes;
    const QString shown = QString::fromUtf8(start.data(), static_cast<qsizetype>(start.size()));

    auto layout = layOutOneLine(shown, font, width);
    const QTextLine line = layout->lineAt(0);
    // A cut preview that still fits (characters without width) goes on: show that it does.
    if (line.naturalTextWidth() <= width && !cut) {
        return layout;
    }
    const qreal room = width - metrics.horizontalAdvance(kEllipsis);
    // CursorOnCharacter gives the character under that x, so one that would fit only partly is
    // dropped. Without room beside the ellipsis, no character is kept.
    const int fits = room > 0 ? line.xToCursor(room, QTextLine::CursorOnCharacter) : 0;
    return layOutOneLine(shown.left(fits) + kEllipsis, font, width);
}

int ClipRow::previewWidth(int rowWidth) {
    return rowWidth - 2 * kHorizontalPadding - labelWidth() - kSpacing;
}

void ClipRow::paint(QPainter& painter, const QRect& rect, const QPalette& palette,
                    const QTextLayout& preview) const {
    painter.save();
    if (selected_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), kCornerRadius, kCornerRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, style::accent(palette));
    }
    const QRect content =
        rect.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);

    QColor labelColour = selected_ ? QColor(Qt::white) : style::secondary(palette);
    if (selected_) {
        labelColour.setAlphaF(0.8f);
    }
    painter.setFont(style::monospacedCaption());
    painter.setPen(labelColour);
    const QRect labelRect(content.left(), content.top(), labelWidth(), content.height());
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, wording::rowLabel(index_));

    painter.setFont(style::body());
    // The layout carries no colour of its own, so one layout serves the selected and the
    // unselected row.
    painter.setPen(selected_ ? QColor(Qt::white) : style::primary(palette));
    const QRect previewRect(labelRect.right() + 1 + kSpacing, content.top(),
                            previewWidth(rect.width()), content.height());
    // On the body font's baseline, as the labels are, however tall an emoji makes the line.
    const QFontMetrics metrics(style::body());
    // In a 20 pixel rect, a body height of 16 and ascent of 12 put the baseline 2 + 12 = 14 below
    // the top. draw() wants the layout's top, so a line with an emoji ascent of 15 starts at -1
    // and its letters still sit at 14.
    const int baseline =
        previewRect.top() + (previewRect.height() - metrics.height()) / 2 + metrics.ascent();
    preview.draw(&painter, QPointF(previewRect.left(), baseline - preview.lineAt(0).ascent()));
    painter.restore();
}

}  // namespace tavelo::views
