// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyEvent>

#include "popup/KeyCommands.h"

namespace tavelo {

// A Qt key event in the panel's terms: Ctrl is the primary modifier, Meta (Super) the secondary.
popup::KeyPress toKeyPress(const QKeyEvent& event);

// Text an input method composed (dead keys, compose sequences), typed as it is.
popup::KeyPress composedText(const QString& text);

}  // namespace tavelo
