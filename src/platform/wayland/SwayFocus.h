// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace tavelo::platform {

// The program whose window has the keyboard focus, asked of sway (or a compositor that speaks
// its IPC) through the socket named by SWAYSOCK: a Wayland window's app id, or an X11 window's
// WM_CLASS instance and class. None elsewhere, or when the compositor does not answer at once.
struct FocusedProgram {
    std::string instance;  // the app id of a Wayland window
    std::string windowClass;
};
std::optional<FocusedProgram> swayFocusedProgram();

}  // namespace tavelo::platform
