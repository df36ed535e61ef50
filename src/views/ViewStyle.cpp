// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ViewStyle.h"

#include <QApplication>
#include <QFontDatabase>

namespace tavelo::views::style {
namespace {

// Takes the panel's fonts and colours from the application's font, the system's fixed font and the
// palette passed in, anew at each call, with the caption sizes worked out from the body size in
// pixels.
QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

int bodyPixels() {
    const QFont font = QApplication::font();
    // A font set in points reports a pixel size of -1, so its points are converted at 96 dots per
    // inch and rounded: 10 points give 13.33, plus 0.5, cut to 13.
    return font.pixelSize() > 0 ? font.pixelSize()
                                : static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
}

}  // namespace

QFont body() {
    return sized(QApplication::font(), bodyPixels());
}
QFont caption() {
    return sized(QApplication::font(), std::max(bodyPixels() - 2, 9));
}
QFont caption2() {
    return sized(QApplication::font(), std::max(bodyPixels() - 3, 8));
}

QFont monospacedCaption() {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                 std::max(bodyPixels() - 2, 9));
}

QFont header() {
    QFont font = sized(QApplication::font(), 14);
    font.setWeight(QFont::Normal);
    return font;
}

QColor primary(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

}  // namespace tavelo::views::style
