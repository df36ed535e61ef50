// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/DefaultsStore.h"
#include "platform/FocusReturn.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "popup/KeyCommands.h"
#include "popup/PanelWindow.h"
#include "popup/PopupModel.h"

namespace tavelo::popup {

// The floating panel's life: shown with a fresh search where the user last left it (else centred
// on the screen under the mouse), its key presses handed to the key commands, hidden on Escape,
// on a loss of focus, on its close button or when minimised, and its place stored when the user
// moves it.
class PanelController : public PanelActions, public std::enable_shared_from_this<PanelController> {
public:
    static constexpr std::string_view kPanelOriginKey = "panelOrigin";
    // A drag reports many positions; the place is stored once the panel has been still this long.
    static constexpr platform::MainLoop::Duration kMoveSettleTime{150};

    struct Services {
        platform::DefaultsStore& defaults;
        platform::Screens& screens;
        platform::FocusReturn& focusReturn;
        platform::MainLoop& mainLoop;
    };

    // `pick` is where a chosen entry goes.
    static std::shared_ptr<PanelController> create(std::unique_ptr<PanelWindow> window,
                                                   PopupModel& model, Services services,
                                                   std::function<void(const std::string&)> pick);

    void showPanel();
    void hidePanel() override;
    void togglePanel();
    bool handleKey(const KeyPress& press);
    void pick(const std::string& text) override { pick_(text); }

    bool isVisible() const { return window_->isVisible(); }
    bool keyMonitorInstalled() const { return keyMonitorInstalled_; }
    PanelWindow& window() { return *window_; }

private:
    PanelController(std::unique_ptr<PanelWindow> window, PopupModel& model, Services services,
                    std::function<void(const std::string&)> pick);
    void connectWindow();
    // Hides the panel; the focus goes back to the window that had it before when asked.
    void hide(bool giveFocusBack);
    void moved(platform::Point origin);
    void frameResized();
    std::optional<platform::Point> placement();

    std::unique_ptr<PanelWindow> window_;
    PopupModel& model_;
    Services services_;
    std::function<void(const std::string&)> pick_;
    bool keyMonitorInstalled_ = false;
    // The last origin the panel was put at or stored: a report of that place is no move.
    std::optional<platform::Point> knownOrigin_;
    bool movedSinceShown_ = false;
    std::uint64_t moveGeneration_ = 0;
};

}  // namespace tavelo::popup
