// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FocusReturn.h"
#include "platform/HotKey.h"
#include "platform/KeySynthesizer.h"
#include "platform/LoginItem.h"
#include "platform/StatusMenu.h"

namespace tavelo::platform {

// Imitates the login item, focus return, key synthesizer, hot key and status menu without touching
// the desktop. Calls are counted or their arguments kept in public fields, which a test reads
// afterwards or sets beforehand to choose the answers.
class FakeLoginItem : public LoginItem {
public:
    bool enabled() const override { return enabled_; }
    std::optional<std::string> enable() override { return change(true); }
    std::optional<std::string> disable() override { return change(false); }

    bool enabled_ = false;
    std::optional<std::string> failure;  // the next changes fail with this description

private:
    // A set failure leaves enabled_ as it was and is returned for each change until the test
    // resets it; nullopt means success.
    std::optional<std::string> change(bool to) {
        if (failure) {
            return failure;
        }
        enabled_ = to;
        return std::nullopt;
    }
};

class FakeFocusReturn : public FocusReturn {
public:
    void rememberActiveWindow() override { ++remembered; }
    void giveFocusBack() override { ++givenBack; }
    int remembered = 0;
    int givenBack = 0;
};

class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool trusted() const override { return trusted_; }
    // Counted whatever trusted_ says; asking trusted() first is up to the caller.
    void postPaste() override { ++pastes; }
    bool trusted_ = true;
    int pastes = 0;
};

class FakeHotKey : public HotKey {
public:
    // Combination and callback are kept even when available is false, so a test can look at a
    // refused registration; a new call replaces both.
    bool registerHotKey(KeyCombination combination, std::function<void()> onPress) override {
        registered = combination;
        press = std::move(onPress);
        return available;
    }
    bool available = true;
    std::optional<KeyCombination> registered;
    std::function<void()> press;
};

// A bar menu that is shown when `shown` says so, keeping what it was last given.
class FakeStatusMenu : public StatusMenu {
public:
    bool shown() const override { return isShown; }
    void setEntries(std::vector<Entry> newEntries,
                    std::function<void(std::size_t)> onActivated) override {
        entries = std::move(newEntries);
        activated = std::move(onActivated);
        ++updates;
    }

    bool isShown = false;
    std::vector<Entry> entries;
    std::function<void(std::size_t)> activated;
    int updates = 0;
};

}  // namespace tavelo::platform
