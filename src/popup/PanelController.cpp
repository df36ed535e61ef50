// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PanelController.h"

#include "popup/PanelPlacement.h"

namespace tavelo::popup {

std::shared_ptr<PanelController> PanelController::create(
    std::unique_ptr<PanelWindow> window, PopupModel& model, Services services,
    std::function<void(const std::string&)> pick) {
    std::shared_ptr<PanelController> controller(
        new PanelController(std::move(window), model, services, std::move(pick)));
    controller->connectWindow();
    return controller;
}

PanelController::PanelController(std::unique_ptr<PanelWindow> window, PopupModel& model,
                                 Services services, std::function<void(const std::string&)> pick)
    : window_(std::move(window)), model_(model), services_(services), pick_(std::move(pick)) {}

void PanelController::connectWindow() {
    // The window lives no longer than this controller, which owns it.
    window_->setEvents({
        // The focus is elsewhere already: it is not given back.
        .focusLost = [this] { hide(false); },
        .closeRequested = [this] { hidePanel(); },
        // A minimised panel is a hidden one; where it was is not a place the user chose.
        .iconified = [this] { hidePanel(); },
        .movedTo = [this](platform::Point origin) { moved(origin); },
        .frameResized = [this] { frameResized(); },
    });
}

void PanelController::showPanel() {
    services_.focusReturn.rememberActiveWindow();
    model_.setQuery("");
    model_.setSelected(0);

    const auto origin = placement();
    knownOrigin_ = origin;
    movedSinceShown_ = false;
    ++moveGeneration_;  // a move still settling from an earlier showing is not stored now
    window_->show(origin);

    std::weak_ptr<PanelController> weak = weak_from_this();
    if (!keyMonitorInstalled_) {
        window_->installKeyMonitor([weak](const KeyPress& press) {
            auto self = weak.lock();
            return self && self->handleKey(press);
        });
        keyMonitorInstalled_ = true;
    }
}

std::optional<platform::Point> PanelController::placement() {
    if (!window_->canBePlaced()) {
        return std::nullopt;
    }
    const auto& screens = services_.screens;
    return panelOrigin(services_.defaults.string(kPanelOriginKey), screens.screens(),
                       screens.mouse(), screens.mainScreen(), window_->frameSize());
}

void PanelController::frameResized() {
    // The place was computed for a frame of another size: computed again, unless the user has
    // moved the panel meanwhile.
    if (!window_->isVisible() || movedSinceShown_) {
        return;
    }
    const auto origin = placement();
    if (origin && origin != knownOrigin_) {
        knownOrigin_ = origin;
        window_->moveTo(*origin);
    }
}

void PanelController::hidePanel() {
    hide(window_->isVisible() && window_->hasFocus());
}

void PanelController::hide(bool giveFocusBack) {
    window_->hide();
    if (giveFocusBack) {
        services_.focusReturn.giveFocusBack();
    }
    if (keyMonitorInstalled_) {
        window_->removeKeyMonitor();
        keyMonitorInstalled_ = false;
    }
}

void PanelController::togglePanel() {
    if (window_->isVisible()) {
        hidePanel();
    } else {
        showPanel();
    }
}

bool PanelController::handleKey(const KeyPress& press) {
    return popup::handleKey(press, model_, *this);
}

void PanelController::moved(platform::Point origin) {
    if (!window_->isVisible()) {
        return;
    }
    if (origin != knownOrigin_) {
        movedSinceShown_ = true;
    }
    const auto generation = ++moveGeneration_;
    std::weak_ptr<PanelController> weak = weak_from_this();
    services_.mainLoop.runAfter(kMoveSettleTime, [weak, generation, origin] {
        auto self = weak.lock();
        if (!self || self->moveGeneration_ != generation || self->knownOrigin_ == origin) {
            return;
        }
        self->knownOrigin_ = origin;
        self->services_.defaults.setString(kPanelOriginKey, formatPoint(origin));
    });
}

}  // namespace tavelo::popup
