// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include "platform/Geometry.h"
#include "popup/KeyCommands.h"

namespace tavelo::popup {

// What the panel controller needs of the floating window that shows the history: a fixed-size
// window with a title bar that has only a close button. Positions are the y-up points of
// platform/Geometry.h and name the bottom-left corner of the whole frame, title bar included.
class PanelWindow {
public:
    struct Events {
        std::function<void()> focusLost;
        std::function<void()> closeRequested;
        std::function<void()> iconified;
        // The shown panel was moved, by the user or the system; the frame's new origin.
        std::function<void(platform::Point origin)> movedTo;
        // The frame's size turned out other than frameSize() said when the panel was shown.
        std::function<void()> frameResized;
    };

    virtual ~PanelWindow() = default;

    virtual void setEvents(Events events) = 0;
    // Whether the window can be put where the controller asks; some compositors place windows
    // themselves.
    virtual bool canBePlaced() const = 0;
    // The whole panel: its content and what the window manager draws around it.
    virtual platform::Size frameSize() = 0;
    // Puts the panel on screen with the keyboard focus, the content rebuilt from the model, its
    // frame's origin at `origin` where given and placeable.
    virtual void show(std::optional<platform::Point> origin) = 0;
    // Moves the shown panel's frame origin to `origin`.
    virtual void moveTo(platform::Point origin) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual bool hasFocus() const = 0;
    // Every key press the panel receives goes first to `monitor`, until it is removed; a press
    // the monitor consumes goes no further.
    virtual void installKeyMonitor(std::function<bool(const KeyPress&)> monitor) = 0;
    virtual void removeKeyMonitor() = 0;
};

}  // namespace tavelo::popup
