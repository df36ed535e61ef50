// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleInterface>
#include <QWidget>

namespace tavelo::views {

class ClipList;
class HeaderBar;

// What assistive technologies (a screen reader, through AT-SPI) read of the panel's content,
// which is painted by hand: the query as a text field, the list as a list with one item per
// matching entry. Qt asks for these only while accessibility is on, which it turns on
// only when an assistive technology listens.

// The interface for one of the views' widgets; null for any other object.
QAccessibleInterface* accessibleInterface(QObject* object);

// Called at the end of the views' constructors: Qt may have made a plain interface for
// the widget while its constructor ran, before its type was known; that one is dropped, so the
// next query gets the views' own.
void claimAccessibleInterface(QWidget& widget);

// Tell listeners what changed; nothing happens while accessibility is off.
void queryChanged(HeaderBar& header, const QString& before);
void listChanged(ClipList& list);
// The selected row (or, while nothing is listed, the text in the list's place) has the focus now:
// its window has just been activated or has the keyboard back.
void selectionFocused(ClipList& list);

}  // namespace tavelo::views
