// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tavelo::platform {

// What only some sessions use lives in modules of its own beside the program's module, loaded
// when a session needs it, so that the others never load the libraries it links (GNOME's
// settings library on an X11 desktop, say).
//
// The address of `symbol` in the module `fileName` that lies in the same folder as the module
// holding this code; none, with the reason in `error`, when it cannot be loaded. A loaded
// module stays until the process ends.
void* moduleSymbol(const std::string& fileName, const char* symbol, std::string& error);

}  // namespace tavelo::platform
