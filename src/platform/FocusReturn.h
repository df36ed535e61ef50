// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavelo::platform {

// Gives the keyboard focus back to the window that had it before the panel took it. Where the
// system does that by itself (or forbids it), both calls may do nothing.
class FocusReturn {
public:
    virtual ~FocusReturn() = default;
    virtual void rememberActiveWindow() = 0;
    virtual void giveFocusBack() = 0;
};

}  // namespace tavelo::platform
