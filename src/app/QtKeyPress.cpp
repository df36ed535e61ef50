// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtKeyPress.h"

namespace tavelo {
namespace {

// Turns Qt key events and input-method text into the key presses that the panel's commands are
// matched against. For a real key, toKeyPress joins a key identity, where anything outside the
// switch becomes Other, with two modifier flags and two readings of the text. Composed text has no
// key behind it, so composedText fills in the text alone.
popup::Key physicalKey(int key) {
    switch (key) {
        case Qt::Key_Escape:
            return popup::Key::Escape;
        case Qt::Key_Return:
            return popup::Key::Return;
        case Qt::Key_Enter:
            return popup::Key::KeypadEnter;
        case Qt::Key_Down:
            return popup::Key::Down;
        case Qt::Key_Up:
            return popup::Key::Up;
        case Qt::Key_Backspace:
            return popup::Key::Backspace;
        default:
            return popup::Key::Other;
    }
}

// What the key gives without modifiers: Qt reports digits and letters by key, which does not
// change with Ctrl held.
std::string unmodifiedCharacters(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    }
    // Letter codes ignore case, so Key_C is Key_A + 2 and gives 'c' with or without Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    }
    return event.text().toStdString();
}

}  // namespace

popup::KeyPress toKeyPress(const QKeyEvent& event) {
    popup::KeyPress press;
    press.key = physicalKey(event.key());
    press.primaryModifier = event.modifiers().testFlag(Qt::ControlModifier);
    press.secondaryModifier = event.modifiers().testFlag(Qt::MetaModifier);
    press.characters = event.text().toStdString();
    press.charactersIgnoringModifiers = unmodifiedCharacters(event);
    return press;
}

popup::KeyPress composedText(const QString& text) {
    popup::KeyPress press;
    press.characters = text.toStdString();
    // No modifier shaped this text, so both readings match.
    press.charactersIgnoringModifiers = press.characters;
    return press;
}

}  // namespace tavelo
