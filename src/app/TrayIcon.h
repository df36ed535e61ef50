// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace tavelo {

// The application's clipboard icon drawn at every tray size.
QIcon clipboardIcon();

}  // namespace tavelo
