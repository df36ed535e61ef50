// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "popup/PanelWindow.h"

namespace tavelo::test {

// A panel window that only records what it is asked; the test plays the window manager and the
// user through its events.
class FakePanelWindow : public popup::PanelWindow {
public:
    void setEvents(Events e) override { events = std::move(e); }
    bool canBePlaced() const override { return placeable; }
    platform::Size frameSize() override { return frame; }
    void show(std::optional<platform::Point> origin) override {
        shownAt.push_back(origin);
        visible = true;
        focused = true;
    }
    void moveTo(platform::Point origin) override { movedTo.push_back(origin); }
    void hide() override {
        visible = false;
        focused = false;
    }
    bool isVisible() const override { return visible; }
    bool hasFocus() const override { return focused; }
    void installKeyMonitor(std::function<bool(const popup::KeyPress&)> m) override {
        monitor = std::move(m);
        ++monitorsInstalled;
    }
    void removeKeyMonitor() override { monitor = nullptr; }

    // A key press as the panel receives it: true when something consumed it.
    bool press(const popup::KeyPress& key) { return monitor && monitor(key); }

    Events events;
    bool placeable = true;
    platform::Size frame{290, 378};
    std::vector<std::optional<platform::Point>> shownAt;
    std::vector<platform::Point> movedTo;
    bool visible = false;
    bool focused = false;
    std::function<bool(const popup::KeyPress&)> monitor;
    int monitorsInstalled = 0;
};

}  // namespace tavelo::test
