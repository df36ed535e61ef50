// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/HotKey.h"
#include "platform/Log.h"

// GNOME's settings (its custom shortcut, the shell's extension lists) are read and written
// through GIO, which only GNOME sessions should load: that lives in a module of its own, beside
// the program's. Its first export makes the hot key, or returns null where GNOME's shortcut
// settings are missing; `program` is what the shortcut runs.
extern "C" tavelo::platform::HotKey* tavelo_gnome_custom_shortcut(tavelo::platform::Log& log,
                                                                  const char* program);
// The second export: whether a custom shortcut runs Tavelo, with its keys in `keys`; false also
// where GNOME's shortcut settings are missing.
extern "C" bool tavelo_gnome_tavelo_shortcut(std::string& keys);
// The user's choice about a shell extension, in the shell's own settings
// (GnomeExtensionChoice.h): whether it was declined; and setting it.
extern "C" bool tavelo_gnome_extension_declined(const char* uuid);
extern "C" bool tavelo_gnome_extension_choose(const char* uuid, bool enable);

namespace tavelo::platform {

inline constexpr const char* kGnomeShortcutModule = "gnome-shortcut.so";
inline constexpr const char* kGnomeShortcutFactory = "tavelo_gnome_custom_shortcut";
using GnomeShortcutFactory = decltype(tavelo_gnome_custom_shortcut);
inline constexpr const char* kGnomeTaveloShortcut = "tavelo_gnome_tavelo_shortcut";
using GnomeTaveloShortcut = decltype(tavelo_gnome_tavelo_shortcut);
inline constexpr const char* kGnomeExtensionDeclined = "tavelo_gnome_extension_declined";
using GnomeExtensionDeclined = decltype(tavelo_gnome_extension_declined);
inline constexpr const char* kGnomeExtensionChoose = "tavelo_gnome_extension_choose";
using GnomeExtensionChoose = decltype(tavelo_gnome_extension_choose);

}  // namespace tavelo::platform
