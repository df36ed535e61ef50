// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"
#include "platform/FocusReturn.h"
#include "platform/HotKey.h"
#include "platform/KeySynthesizer.h"
#include "platform/NullServices.h"
#include "platform/WindowSystem.h"

namespace tavelo::platform {

// The services that differ from one desktop to another, as one desktop's backend gives them: a
// null object stands in for each one it cannot give. The clipboard it must give.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    Clipboard& clipboard() { return *clipboard_; }
    HotKey& hotKey() { return *hotKey_; }
    FocusReturn& focusReturn() { return *focusReturn_; }
    KeySynthesizer& keySynthesizer() { return *keySynthesizer_; }
    WindowSystem& windowSystem() { return *windowSystem_; }
    StatusMenu& statusMenu() { return *statusMenu_; }

protected:
    DesktopServices() = default;
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    Clipboard* clipboard_ = nullptr;
    HotKey* hotKey_ = &noHotKey_;
    FocusReturn* focusReturn_ = &noFocusReturn_;
    KeySynthesizer* keySynthesizer_ = &noKeySynthesizer_;
    WindowSystem* windowSystem_ = &noWindowSystem_;
    StatusMenu* statusMenu_ = &noStatusMenu_;

private:
    NoHotKey noHotKey_;
    NoFocusReturn noFocusReturn_;
    NoKeySynthesizer noKeySynthesizer_;
    NoWindowSystem noWindowSystem_;
    NoStatusMenu noStatusMenu_;
};

}  // namespace tavelo::platform
