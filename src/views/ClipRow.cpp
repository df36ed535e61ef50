#include "views/ClipRow.h"

#include <QPainterPath>

#include "text/Preview.h"
#include "views/ViewStyle.h"
#include "views/ViewTexts.h"

namespace tavelo::views {

int ClipRow::height() {
    return std::max(QFontMetrics(style::body()).height(),
                    QFontMetrics(style::monospacedCaption()).height()) +
           2 * kVerticalPadding;
}

int ClipRow::labelWidth() {
    const QFontMetrics metrics(style::monospacedCaption());
    int widest = 0;
    for (std::int64_t index = 0; index < 9; ++index) {
        widest = std::max(widest, metrics.horizontalAdvance(rowLabel(index)));
    }
    return std::max(kLabelWidth, widest);
}

QString ClipRow::visiblePreview(int width, const QFontMetrics& metrics) const {
    // Enough of the preview to overfill the width with the narrowest characters; four bytes
    // each at most.
    const int narrowest = std::max(1, metrics.horizontalAdvance(QLatin1Char('i')) / 2);
    const auto maxBytes = static_cast<std::size_t>(std::max(64, width / narrowest + 8) * 4);
    const std::string start = text::preview(text_, maxBytes);
    QString shown = QString::fromUtf8(start.data(), static_cast<qsizetype>(start.size()));
    const QString elided = metrics.elidedText(shown, Qt::ElideRight, width, Qt::TextExpandTabs);
    // A cut preview that still fits (characters without width) goes on: show that it does.
    if (elided == shown && start.size() >= maxBytes) {
        return metrics.elidedText(shown + QChar(0x2026), Qt::ElideRight, width, Qt::TextExpandTabs);
    }
    return elided;
}

void ClipRow::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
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
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, rowLabel(index_));

    painter.setFont(style::body());
    painter.setPen(selected_ ? QColor(Qt::white) : style::primary(palette));
    const QRect previewRect(labelRect.right() + 1 + kSpacing, content.top(),
                            content.right() - labelRect.right() - kSpacing, content.height());
    painter.drawText(previewRect,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                     visiblePreview(previewRect.width(), painter.fontMetrics()));
    painter.restore();
}

}  // namespace tavelo::views
