#pragma once

#include "platform/HotKey.h"
#include "platform/Log.h"

// GNOME's custom shortcut is made through GIO, which only GNOME sessions should load: it lives
// in a module of its own, beside the program's. Its one export makes the hot key, or returns
// null where GNOME's shortcut settings are missing; `program` is what the shortcut runs.
extern "C" tavelo::platform::HotKey* tavelo_gnome_custom_shortcut(tavelo::platform::Log& log,
                                                                  const char* program);

namespace tavelo::platform {

inline constexpr const char* kGnomeShortcutModule = "gnome-shortcut.so";
inline constexpr const char* kGnomeShortcutFactory = "tavelo_gnome_custom_shortcut";
using GnomeShortcutFactory = decltype(tavelo_gnome_custom_shortcut);

}  // namespace tavelo::platform
