// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavelo::platform {

// The program's menu in the desktop's own bar, where the desktop draws it itself rather than
// hosting a tray item (GNOME's top bar, through Tavelo's extension).
class StatusMenu {
public:
    struct Entry {
        std::string label;  // empty: a separator
        bool enabled = true;
        bool checkable = false;
        bool checked = false;
    };

    virtual ~StatusMenu() = default;
    // Whether this desktop shows such a menu; where it does, no tray item is needed.
    virtual bool shown() const = 0;
    // Shows `entries` (anew on each call); `activated` gets the index of the entry chosen.
    virtual void setEntries(std::vector<Entry> entries,
                            std::function<void(std::size_t index)> activated) = 0;
    // `withdrawn` is told if the desktop stops showing the menu after all (GNOME's extension
    // refused this program); a tray item is needed then. Most never do.
    virtual void whenWithdrawn(std::function<void()> withdrawn) { (void)withdrawn; }
};

}  // namespace tavelo::platform
