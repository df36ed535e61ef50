// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The named text styles and colour roles of the panel, taken from the desktop's look.
namespace tavelo::views::style {

QFont body();
QFont caption();
QFont caption2();
QFont monospacedCaption();
QFont header();  // the system font at 14 points, regular

QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor accent(const QPalette& palette);

}  // namespace tavelo::views::style
