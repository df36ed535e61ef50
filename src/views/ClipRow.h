// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tavelo::views {

// One entry drawn as one line of the list: its quick-pick label, then its one-line preview cut
// with an ellipsis, on the accent colour when selected. Only the part of a long entry that can
// be seen is ever converted or measured. Emoji are drawn with the colour emoji font where one is
// installed.
class ClipRow {
public:
    static constexpr int kLabelWidth = 30;  // at least; wider where the labels need it
    static constexpr int kSpacing = 8;
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 7;
    static constexpr qreal kCornerRadius = 6;

    ClipRow(std::string_view text, std::int64_t index, bool selected)
        : text_(text), index_(index), selected_(selected) {}

    static int height();
    // The label column's width: kLabelWidth, or the widest label's where that is wider, so every
    // preview starts at one position.
    static int labelWidth();
    // Paints the row with its preview, as previewLayout() made it for the row's width.
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette,
               const QTextLayout& preview) const;
    // The width the preview has in a row of `rowWidth`.
    static int previewWidth(int rowWidth);

    // The preview laid out on one line of at most `width` pixels in `font`: the start of the
    // full preview, elided, its emoji in the colour emoji font.
    std::unique_ptr<QTextLayout> previewLayout(int width, const QFont& font) const;

private:
    std::string_view text_;
    std::int64_t index_;
    bool selected_;
};

}  // namespace tavelo::views
