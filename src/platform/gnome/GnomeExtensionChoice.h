// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tavelo::platform {

// The user's choice about one of the shell's extensions, kept where GNOME keeps it: the shell's
// lists of enabled and disabled extensions (org.gnome.shell), which its Extensions app shows.
// False where those settings are missing.
namespace gnome_extension_choice {

// Whether the user has turned the extension off, or said no to it.
bool declined(const std::string& uuid);
// On (from the shell's next start, where it has not loaded the extension yet) or off for good.
bool choose(const std::string& uuid, bool enable);

}  // namespace gnome_extension_choice
}  // namespace tavelo::platform
