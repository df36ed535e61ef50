#pragma once

#include <QIcon>

namespace tavelo {

// A clipboard drawn at every tray size: a dark outline around a light sheet, so it reads on
// light and dark panels alike.
QIcon clipboardIcon();

}  // namespace tavelo
